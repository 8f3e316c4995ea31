<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>画面ミラーリング中</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>ビデオストリーミング中</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>一時停止中</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>該当する結果はありません。
別の語句で検索してください。</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>互換性のあるレシーバーが
見つかりません。
ネットワーク接続を確認して、
もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>管理ページを開く</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>お気に入りから削除</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>お気に入りに追加</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>ここでデバイスを検索</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>IP アドレスまたはホスト名を入力</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>使用許諾契約</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>エンドユーザー使用許諾契約:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>該当する結果はありません。
別の語句で検索してください。</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>お気に入りはありません。
レシーバーを
お気に入りに追加してください。</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>左上</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>右上</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>左下</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>右下</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全画面</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自動レイアウト</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>一覧を更新</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>一覧から検索</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自動レイアウト</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全画面</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>ミュート解除</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>ミュート</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>ビデオをストリーミング</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>デバイス一覧を折りたたむ</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>デバイス一覧を展開する</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>ミラーリングを開始</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>ビデオファイルを選択してください</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>ビデオファイル (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>パスワードが正しくありません。もう一度お試しください!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>すでにモデレーターがログインしています。</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>モデレーターのログインが拒否されました（エラー %1）。</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>モデレーターのパスワード</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ログイン</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>モデレーター</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>モデレーターのログアウト</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>ログアウトしてモデレーターウィンドウを閉じます。</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>モデレーションをオフ</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>モデレーターウィンドウを閉じて、モデレーションをオフにします。</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>他のすべてのユーザーを切断</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>自分 (モデレーター) 以外のすべてのユーザーを切断します。</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>すべて切断</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>コード: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>接続情報を表示</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>次のデバイスに表示されている
コードを入力してください:
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>コードが正しくありません。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>パスコード</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast クイックガイド</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>画面を共有</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>一覧からレシーバーを選び、
「接続」をクリックします</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>お楽しみください</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>Lumacast で会議や授業が
簡単で楽しくなります!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>検出されました</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>使用許諾契約</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>ヘルプ</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>モード:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>拡張</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>アスペクト比:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>全画面に合わせる</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>アスペクト比を保持</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>リモート USB のサポート:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>ユニバーサル マルチタッチ</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>ローカル USB としてシミュレート</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>既定値に戻す</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>お気に入り一覧:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(ファイルが無効か、存在しません)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>既定値に戻す</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>名前:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>タブレットからの操作を許可する</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>パスコード</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>タブレットからアクセスするための 4 桁のパスコードを設定してください</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>画面の投影をブラウザーへ転送することを許可する</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>レシーバーからの操作入力を許可する</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>マウスまたはタッチスクリーン入力による
遠隔操作を許可する</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>キーボード入力による遠隔操作を許可する</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>投影中に仮想スクリーン枠を表示する</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>オーディオ:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>投影中は PC の音声をミュートする</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>その他:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>常に手前に表示</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>アップデートを自動的に確認する</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>アップデートを確認</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>ホットキーの設定</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>有効にする</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>既定値に戻す</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>バージョン: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>再生/一時停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>全画面で表示</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>左上に表示</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>右上に表示</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>左下に表示</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>右下に表示</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>拡張画面の切り替え</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>ミュート/ミュート解除</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>全画面/自動レイアウトの切り替え</translation>
    </message>
    <message>
        <source>General</source>
        <translation>一般</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>お気に入り</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>詳細設定</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>ホットキー</translation>
    </message>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>タブレットからアクセスするための 4 桁のパスコードを設定してください</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>ファイルを選択してください</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>お気に入りファイル (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>ファイルを保存</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>ファイルを選択してください</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>環境設定...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>アップデートを確認...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>拡大鏡</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>複数のデバイスに接続</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>プロジェクターは会議モードです。
投影を許可できるのは会議の管理者だけです。</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>レシーバーが見つかりません。
IP アドレスまたはホスト名を確認してください。</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>切断されました</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>%1 から切断されました。
モデレーターによって切断された可能性があります。
そうでない場合は、そのデバイスの状態を確認してください。</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>%2 のモデレーター %1 がすでにログインしています。</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>選択したレシーバーはすでに接続されています。</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>レシーバーに接続できません。
ネットワーク設定を確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>帯域幅の上限を超えました</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>システムの帯域幅の制限により投影が拒否されました</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>投影中です!
このアプリケーションを終了してもよろしいですか?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロード中...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>新しいバージョンがあります</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Lumacast の新しいバージョン (%1) があります。
今すぐダウンロードしますか?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>ダウンロードして更新</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>今後このメッセージを表示しない</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>最新の状態です!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) は利用可能な最新バージョンです。</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>ソフトウェアの更新に失敗しました。</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>ダウンロードが完了しました!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>アップデートを確認しています...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>サーバーの ID を完全に確認できなかったため、
サーバーとの接続を切断しました。
Lumacast サービスの正しいサーバーに
接続していることを確認してください。</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>仮想拡張ディスプレイを有効にするには
ビデオドライバーが必要です。
ダウンロードしてインストールしますか?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>音声を投影するにはオーディオドライバーが必要です。
ダウンロードしてインストールしますか?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>リモート USB をローカルデバイスとしてシミュレートするには
ドライバーが必要です。
ダウンロードしてインストールしますか?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>ドライバーをダウンロードできませんでした。
更新情報にドライバーの記載がないか、
ダウンロード先に接続できません。
ネットワーク接続を確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>お待ちください!
USB HID デバイスを読み込んでいます。</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>USB HID デバイスを読み込めませんでした。
確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>お待ちください!
USB HID デバイスを取り外しています。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>複数のデバイスの画面を同時に投影すると、
「ローカル USB としてシミュレート」は無効になります。</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>不明なエラーです!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>USB デバイスを取り外さないでください。
USB デバイスのインストールが完了するまでお待ちください。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>送信側と受信側のデバイスが同じサブネット上にないため、
「ローカル USB としてシミュレート」は使用できません。</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>このキーの組み合わせは (%1) で使用されています。
続行しますか?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>この操作を実行できませんでした。</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>操作がタイムアウトしました。</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>対象のデバイスはこの操作をサポートしていません。</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>オーディオ形式またはコーデックはサポートされていません。</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>ビデオ形式またはコーデックはサポートされていません。</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>対象のデバイスが存在しないか、見つかりません。</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>デバイスがビジー状態です。現在このコマンドを実行できません。</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>一部のデバイスはマルチディスプレイに対応していません。
このデバイスに切り替えますか?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>切り替え</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>2 台目のレシーバーが選択されました。
複数のレシーバーにコンテンツを共有しますか?
それともこのレシーバーに切り替えますか?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>複数</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>このレシーバーは現在のレシーバーと機能が異なります。
一部の機能が無効になる場合があります。
続行しますか?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>2 台目のレシーバーに接続すると、
モデレーションはオフになります。
続行しますか?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>2 台目のレシーバーに接続すると、
ビデオストリーミングは無効になります。
続行しますか?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>2 台目のレシーバーに接続すると、
モデレーションとビデオストリーミングは無効になります。
続行しますか?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>最大 4 台のデバイス</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>5 台目のレシーバーに接続すると、
現在接続中の 4 台のデバイスは切断されます。
続行しますか?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 との接続が切断されました。
音声を %2 に送信しますか?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>遠隔操作が検出されました</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>このデバイスの遠隔操作を許可できます。
この機能は現在無効です。
環境設定で有効にできます。</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>環境設定を開く</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>了解しました</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>今後は通知しない</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>レシーバーからの操作入力を許可する</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>この機能を有効にすると、他のユーザーがマウス、
タッチスクリーン、またはキーボードで
このコンピューターを遠隔操作できるようになりますので
ご注意ください。</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>許可</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>キャンセル</translation>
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
        <translation>複数</translation>
    </message>
</context>
</TS>