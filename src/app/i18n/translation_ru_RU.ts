<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Готов</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Трансляция экрана</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Видеотрансляция</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Приостановлено</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Ничего не найдено.
Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Совместимые приёмники не найдены.
Проверьте подключение к сети и повторите попытку.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>ПОДКЛЮЧИТЬ</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Открыть страницу администрирования</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Удалить из избранного</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Добавить в избранное</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Найдите своё устройство</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Введите IP-адрес или имя узла</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>ПОДКЛЮЧИТЬ</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Лицензионное соглашение</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Лицензионное соглашение с конечным пользователем:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Ничего не найдено.
Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Избранное пусто.
Добавьте приёмник в избранное.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Вверху слева</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Вверху справа</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Внизу слева</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Внизу справа</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Во весь экран</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Автоматическая раскладка</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Обновить список</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Найти в списке</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Автоматическая раскладка</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Во весь экран</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Включить звук</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Выключить звук</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Транслировать видео</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Свернуть список устройств</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Развернуть список устройств</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Начать трансляцию</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Выберите видеофайл</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Видеофайлы (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Неверный пароль, попробуйте ещё раз!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Модератор уже вошёл в систему.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Вход модератора отклонён (ошибка %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Пароль модератора</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ВОЙТИ</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Модератор</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Выход модератора</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Выйти и закрыть окно модератора.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>ВЫЙТИ</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Выключить модерацию</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Закрыть окно модератора и выключить модерацию.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Отключить всех остальных пользователей</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Отключить всех пользователей, кроме вас (модератора).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>ОТКЛЮЧИТЬ ВСЕХ</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Код: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Сведения о подключении</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Введите код, показанный на 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Неверный код, попробуйте ещё раз.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>Код доступа</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Краткое руководство Lumacast</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Поделиться экраном</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>выберите приёмник в списке и нажмите «ПОДКЛЮЧИТЬ»</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Наслаждайтесь</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>узнайте, как Lumacast делает
 встречи и занятия простыми и увлекательными!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Обнаружено</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>Лицензия</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>Справка</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Режим:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Дублировать</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Расширить</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Соотношение сторон:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Растянуть на весь экран</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Сохранять соотношение сторон</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Поддержка удалённого USB:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Универсальный мультитач</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Имитировать локальный USB</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Восстановить по умолчанию</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Список избранного:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(Файл недействителен или не существует)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Восстановить по умолчанию</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Разрешить управление с планшетов</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>код</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Задайте 4-значный код для доступа с планшетов</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Разрешить перенаправление трансляции экрана в браузеры</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Разрешить управление с приёмников</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Разрешить удалённое управление мышью или сенсорным экраном</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Разрешить удалённое управление с клавиатуры</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Показывать рамку виртуального экрана во время трансляции</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Звук:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Выключать звук ПК во время трансляции</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Прочее:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Поверх всех окон</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Автоматически проверять обновления</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Проверить обновления</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Настройка горячих клавиш</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Включить</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Восстановить по умолчанию</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Версия: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Воспроизведение/пауза</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Показывать во весь экран</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Показывать вверху слева</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Показывать вверху справа</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Показывать внизу слева</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Показывать внизу справа</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Переключить расширенный экран</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Выключить/включить звук</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Переключить «Во весь экран»/автораскладку</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Горячие клавиши</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Задайте 4-значный код для доступа с планшетов</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Выберите файл(ы)</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Файлы избранного (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Выберите файл</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Проверить обновления...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Лупа</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Подключение к нескольким устройствам</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>Проектор находится в режиме конференции. Разрешить трансляцию может только администратор конференции.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Приёмник не найден. Проверьте IP-адрес или имя узла.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Вы отключены от %1. Возможно, это сделал модератор. Если нет, проверьте состояние этого устройства.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Уже вошёл модератор %1 из %2.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>Выбранный приёмник уже подключён.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Не удаётся подключиться к приёмнику.
Проверьте настройки сети и повторите попытку.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Превышен предел пропускной способности</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>Трансляция отклонена из-за ограничений пропускной способности системы</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Идёт трансляция!
Вы действительно хотите закрыть приложение?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Доступна новая версия</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Доступна новая версия Lumacast (%1). Скачать её сейчас?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>ПОЗЖЕ</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>СКАЧАТЬ И ОБНОВИТЬ</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Больше не спрашивать.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>У вас последняя версия!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) — самая новая доступная версия.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Не удалось обновить программу.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Загрузка завершена!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Проверка обновлений...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>Соединение с сервером разорвано, так как не удалось полностью подтвердить его подлинность. Убедитесь, что вы подключаетесь к правильному серверу служб Lumacast.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>Для виртуального расширенного экрана нужен видеодрайвер. Скачать и установить его?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>Для трансляции звука нужен аудиодрайвер. Скачать и установить его?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>Для имитации удалённого USB как локального устройства нужен драйвер. Скачать и установить его?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Не удалось загрузить драйвер: в сведениях об обновлении его нет или его адрес недоступен. Проверьте сетевое подключение и повторите попытку.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Сведения</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Подождите!
Загрузка USB HID-устройств.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Не удалось загрузить USB HID-устройства.
Проверьте и повторите попытку.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Подождите!
Удаление USB HID-устройств.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>Режим «Имитировать локальный USB» будет отключён при одновременной трансляции экранов нескольких устройств.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Неизвестная ошибка!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Не отключайте USB-устройство. Дождитесь завершения его установки.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>Режим «Имитировать локальный USB» не работает, так как отправитель и приёмник находятся в разных подсетях.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Это сочетание клавиш используется для (%1). Продолжить?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Не удалось выполнить это действие.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Время ожидания действия истекло.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>Целевое устройство не поддерживает это действие.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Аудиоформат или кодек не поддерживается.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Видеоформат или кодек не поддерживается.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>Целевое устройство не существует или не найдено.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Устройство занято. Сейчас нельзя выполнить команду.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Одно из устройств не поддерживает несколько экранов. Переключиться на это устройство?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Переключить</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Вы выбрали второй приёмник. Транслировать содержимое на несколько приёмников или переключиться на этот приёмник?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Несколько</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>Возможности этого приёмника отличаются от текущего. Некоторые функции могут быть отключены. Продолжить?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>При подключении ко второму приёмнику модерация будет выключена. Продолжить?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>При подключении ко второму приёмнику видеотрансляция будет отключена. Продолжить?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>При подключении ко второму приёмнику модерация и видеотрансляция будут отключены. Продолжить?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>Не более 4 устройств</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>При подключении к 5-му приёмнику 4 подключённых сейчас устройства будут отключены. Продолжить?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>Устройство %1 отключено. Передавать звук на %2?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Обнаружена попытка удалённого управления</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Вы можете разрешить удалённое управление устройством. Сейчас эта функция отключена. Её можно включить в настройках.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Открыть настройки</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>Понятно</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Больше не напоминать</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Разрешить управление с приёмников</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Обратите внимание: если включить эту функцию, другие смогут удалённо управлять вашим компьютером с помощью мыши, сенсорного экрана или клавиатуры.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>РАЗРЕШИТЬ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ОТМЕНА</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Несколько</translation>
    </message>
</context>
</TS>