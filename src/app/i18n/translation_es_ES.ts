<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Duplicando pantalla</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Transmisión de vídeo</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>No hay resultados.
Pruebe con otra búsqueda.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>No se encontró ningún receptor compatible.
Compruebe la conexión de red e inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Abrir la página de administración</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Quitar de favoritos</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Añadir a favoritos</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Busque su dispositivo aquí</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Introduzca la IP o el nombre de host</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Contrato de licencia</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Contrato de licencia de usuario final:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>No hay resultados.
Pruebe con otra búsqueda.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>No hay favoritos.
Añada receptores a favoritos.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Arriba a la izquierda</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Arriba a la derecha</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Abajo a la izquierda</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Abajo a la derecha</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Pantalla completa</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Diseño automático</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Actualizar la lista</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Buscar en la lista</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Diseño automático</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Pantalla completa</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Activar sonido</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Silenciar</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Transmitir vídeo</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Contraer la lista de dispositivos</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Expandir la lista de dispositivos</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Iniciar duplicación</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Elija un archivo de vídeo</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Archivos de vídeo (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Contraseña incorrecta, ¡inténtelo de nuevo!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Ya hay un moderador con la sesión iniciada.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Inicio de sesión de moderador rechazado (error %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Contraseña del moderador</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>INICIAR SESIÓN</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Moderador</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Cierre de sesión del moderador</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Cerrar sesión y cerrar la ventana del moderador.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Desactivar la moderación</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Cerrar la ventana del moderador y desactivar la moderación.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Desconectar a los demás usuarios</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Desconectar a todos los usuarios excepto a usted (moderador).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>CERRAR SESIÓN</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>DESCONECTAR TODOS</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Código: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Mostrar información de conexión</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Introduzca el código que aparece en 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Código incorrecto, inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>código</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Guía rápida de Lumacast</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Compartir pantalla</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>elija un receptor de la lista y haga clic en «CONECTAR»</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Disfrute</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>descubra cómo Lumacast hace
 que reuniones y clases sean fáciles y divertidas</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Detectado</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>CONECTAR</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>CLUF</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>Obtener ayuda</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Extender</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Relación de aspecto:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Ajustar a pantalla completa</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Mantener relación de aspecto</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Compatibilidad con USB remoto:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Multitáctil universal</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simular como USB local</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar valores predeterminados</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Lista de favoritos:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(El archivo no es válido o no existe)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importar</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Examinar</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar valores predeterminados</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Nombre:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Permitir el control desde tabletas</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>Código de acceso</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Defina un código de 4 cifras para el acceso desde tabletas</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Permitir redirigir la proyección de pantalla a navegadores</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Permitir el control desde los receptores</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Permitir el control remoto con el ratón o la pantalla táctil</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Permitir el control remoto con el teclado</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Mostrar el marco de pantalla virtual durante la proyección</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Silenciar el audio del PC al proyectar</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Otros:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Siempre visible</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Buscar actualizaciones automáticamente</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Buscar actualizaciones</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Configurar teclas rápidas</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Activar</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar valores predeterminados</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Versión: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferencias</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Reproducir/Pausa</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Mostrar en pantalla completa</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Mostrar arriba a la izquierda</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Mostrar arriba a la derecha</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Mostrar abajo a la izquierda</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Mostrar abajo a la derecha</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Alternar pantalla extendida</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Silenciar/Activar sonido</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Alternar pantalla completa/diseño automático</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avanzado</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Teclas rápidas</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Defina un código de 4 cifras para el acceso desde tabletas</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Elija los archivos</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Archivos de favoritos (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Guardar archivo</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Elija un archivo</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Preferencias...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Buscar actualizaciones...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Lupa</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Conectar a varios dispositivos</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>El proyector está en modo conferencia. Solo el administrador de la conferencia puede permitir que alguien proyecte.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>No se encuentra el receptor. Compruebe la dirección IP o el nombre de host.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Se le ha desconectado de %1. Puede que lo haya hecho un moderador. Si no es así, compruebe el estado de ese dispositivo.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Ya hay un moderador %1 de %2 con la sesión iniciada.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>El receptor seleccionado ya está conectado.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>No se puede conectar con el receptor.
Compruebe la configuración de red e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Límite de ancho de banda superado</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>La proyección se ha rechazado por las limitaciones de ancho de banda del sistema</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>¡Proyectando!
¿Seguro que desea cerrar la aplicación?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Nueva versión disponible</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Hay una nueva versión de Lumacast (%1). ¿Desea descargarla ahora?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>MÁS TARDE</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>DESCARGAR Y ACTUALIZAR</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>No volver a preguntar.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>¡Está actualizado!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) es la versión más reciente disponible.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Error al actualizar el software.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>¡Descarga completada!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Buscando actualizaciones...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>Se ha cortado la conexión con el servidor porque no se pudo validar por completo su identidad. Asegúrese de conectarse al servidor correcto de los servicios de Lumacast.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>Se necesita un controlador de vídeo para activar la pantalla extendida virtual. ¿Desea descargarlo e instalarlo?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>Se necesita un controlador de audio para proyectar el sonido. ¿Desea descargarlo e instalarlo?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>Se necesita un controlador para simular el USB remoto como dispositivo local. ¿Desea descargarlo e instalarlo?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>No se pudo descargar el controlador: la información de actualización no lo indica o no se pudo acceder a su dirección. Compruebe la conexión de red e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>¡Espere!
Cargando dispositivos USB HID.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>No se pudieron cargar los dispositivos USB HID.
Compruébelo e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>¡Espere!
Quitando dispositivos USB HID.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>«Simular como USB local» se desactivará si se proyectan a la vez las pantallas de varios dispositivos.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>¡Error desconocido!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>No desconecte el dispositivo USB. Espere a que termine su instalación.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>«Simular como USB local» no puede funcionar porque el emisor y el receptor no están en la misma subred.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Esta combinación de teclas la usa (%1). ¿Continuar?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>No se pudo ejecutar esta acción.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Se agotó el tiempo de la acción.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>El dispositivo de destino no admite esta acción.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Formato o códec de audio no compatible.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Formato o códec de vídeo no compatible.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>Es posible que el dispositivo de destino no exista o no se encuentre.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Dispositivo ocupado. No se puede ejecutar el comando en este momento.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Uno de los dispositivos no admite la visualización múltiple. ¿Cambiar a este dispositivo?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Cambiar</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Ha seleccionado un segundo receptor. ¿Desea compartir el contenido en varios receptores o cambiar a este receptor?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Varios</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>Este receptor tiene capacidades distintas del actual. Es posible que algunas funciones se desactiven. ¿Continuar?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>La moderación se desactivará si se conecta a un segundo receptor. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>La transmisión de vídeo se desactivará si se conecta a un segundo receptor. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>La moderación y la transmisión de vídeo se desactivarán si se conecta a un segundo receptor. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>Un máximo de 4 dispositivos</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Si se conecta a un 5.º receptor, se desconectarán los 4 dispositivos conectados actualmente. ¿Desea continuar?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 se ha desconectado. ¿Desea transmitir el audio a %2?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Se detectó una acción de control remoto</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Puede permitir el control remoto de su dispositivo. Esta función está desactivada. Puede activarla en Preferencias.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Ir a Preferencias</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>De acuerdo, entendido</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>No volver a recordármelo</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Permitir el control desde los receptores</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Tenga en cuenta que, si activa esta función, otras personas podrán controlar su equipo de forma remota con un ratón, una pantalla táctil o un teclado.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>PERMITIR</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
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
        <translation>Varios</translation>
    </message>
</context>
</TS>