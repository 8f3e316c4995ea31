<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Bildschirmspiegelung</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Videostreaming</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Keine Ergebnisse gefunden.
Bitte versuchen Sie eine andere Suche.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Kein kompatibler Empfänger gefunden.
Bitte prüfen Sie Ihre Netzwerkverbindung und versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Verwaltungsseite öffnen</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Aus Favoriten entfernen</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Zu Favoriten hinzufügen</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Gerät hier suchen</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>IP oder Hostnamen eingeben</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Lizenzvertrag</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Endbenutzer-Lizenzvertrag:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Keine Ergebnisse gefunden.
Bitte versuchen Sie eine andere Suche.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Keine Favoriten vorhanden.
Fügen Sie Empfänger zu den Favoriten hinzu.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Oben links</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Oben rechts</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Unten links</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Unten rechts</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Automatisches Layout</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Liste aktualisieren</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>In der Liste suchen</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Automatisches Layout</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ton an</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Video streamen</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Geräteliste einklappen</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Geräteliste ausklappen</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Spiegelung starten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Bitte eine Videodatei auswählen</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Videodateien (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Falsches Passwort, bitte erneut versuchen!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Es ist bereits ein Moderator angemeldet.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Moderatoranmeldung abgelehnt (Fehler %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Moderatorpasswort</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ANMELDEN</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Moderator</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Moderator abmelden</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Abmelden und Moderatorfenster schließen.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>ABMELDEN</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Moderation ausschalten</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Moderatorfenster schließen und Moderation ausschalten.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Alle anderen Benutzer trennen</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Alle Benutzer außer Ihnen (Moderator) trennen.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>ALLE TRENNEN</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Code: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Verbindungsinfo anzeigen</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Bitte geben Sie den Code ein, der angezeigt wird auf 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Falscher Code, bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast Kurzanleitung</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Bildschirm teilen</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>Wählen Sie einen Empfänger aus der Liste und klicken Sie auf „VERBINDEN“</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Viel Spaß</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>Erleben Sie, wie Lumacast
 Besprechungen und Unterricht einfach macht!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Erkannt</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>VERBINDEN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>EULA</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>Hilfe erhalten</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Erweitern</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Seitenverhältnis:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>An Vollbild anpassen</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Seitenverhältnis beibehalten</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>USB-Unterstützung des Empfängers:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Universelles Multitouch</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Als lokales USB-Gerät simulieren</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standard wiederherstellen</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Favoritenliste:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(Die Datei ist ungültig oder existiert nicht)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standard wiederherstellen</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Steuerung über Tablets zulassen</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Legen Sie einen 4-stelligen Code für den Zugriff über Tablets fest</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Weiterleitung der Bildschirmprojektion an Browser zulassen</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Steuerung durch Empfänger zulassen</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Fernsteuerung per Maus oder Touchscreen zulassen</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Fernsteuerung per Tastatur zulassen</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Virtuellen Bildschirmrahmen während der Projektion anzeigen</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>PC-Ton während der Projektion stummschalten</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Sonstiges:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Immer im Vordergrund</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Tastenkürzel einrichten</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standard wiederherstellen</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Im Vollbild anzeigen</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Oben links anzeigen</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Oben rechts anzeigen</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Unten links anzeigen</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Unten rechts anzeigen</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Erweiterten Bildschirm umschalten</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Stumm/Ton an</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Vollbild/Automatisches Layout umschalten</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Legen Sie einen 4-stelligen Code für den Zugriff über Tablets fest</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Bitte Datei(en) auswählen</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Favoritendateien (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Bitte eine Datei auswählen</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Nach Updates suchen...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Lupe</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Mit mehreren Geräten verbinden</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>Der Projektor ist im Konferenzmodus. Nur der Konferenzadministrator kann jemanden zur Projektion zulassen.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Empfänger nicht gefunden. Bitte prüfen Sie die IP-Adresse oder den Hostnamen.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Die Verbindung zu %1 wurde getrennt. Dies kann durch einen Moderator erfolgt sein. Falls nicht, prüfen Sie bitte den Status dieses Geräts.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Es ist bereits ein Moderator %1 von %2 angemeldet.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>Der ausgewählte Empfänger ist bereits verbunden.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Keine Verbindung zum Empfänger möglich.
Bitte prüfen Sie Ihre Netzwerkeinstellungen und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Bandbreitengrenze überschritten</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>Die Projektion wurde wegen der Bandbreitengrenzen des Systems abgelehnt</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Projektion läuft!
Möchten Sie die Anwendung wirklich schließen?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Neue Version verfügbar</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Eine neue Version von Lumacast (%1) ist verfügbar. Möchten Sie sie jetzt herunterladen?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>SPÄTER</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>HERUNTERLADEN UND AKTUALISIEREN</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Nicht mehr fragen.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>Sie sind auf dem neuesten Stand!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) ist die neueste verfügbare Version.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Software-Update fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Download abgeschlossen!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Suche nach Updates...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>Die Verbindung zum Server wurde getrennt, da seine Identität nicht vollständig bestätigt werden konnte. Bitte stellen Sie sicher, dass Sie sich mit dem richtigen Server für Lumacast-Dienste verbinden.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>Für den virtuellen erweiterten Bildschirm wird ein Grafiktreiber benötigt. Möchten Sie ihn herunterladen und installieren?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>Für die Tonübertragung wird ein Audiotreiber benötigt. Möchten Sie ihn herunterladen und installieren?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>Zum Simulieren von USB-Geräten des Empfängers als lokale Geräte wird ein Treiber benötigt. Möchten Sie ihn herunterladen und installieren?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Der Treiber konnte nicht heruntergeladen werden: Die Update-Informationen nennen ihn nicht, oder seine Adresse war nicht erreichbar. Bitte prüfen Sie die Netzwerkverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Bitte warten!
USB-HID-Geräte werden geladen.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Laden der USB-HID-Geräte fehlgeschlagen.
Bitte prüfen und erneut versuchen.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Bitte warten!
USB-HID-Geräte werden entfernt.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>„Als lokales USB-Gerät simulieren“ wird deaktiviert, wenn die Bildschirme mehrerer Geräte gleichzeitig projiziert werden.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Unbekannter Fehler!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Ziehen Sie das USB-Gerät nicht ab. Warten Sie, bis die Installation des USB-Geräts abgeschlossen ist.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>„Als lokales USB-Gerät simulieren“ funktioniert nicht, da sich Sender und Empfänger nicht im selben Subnetz befinden.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Diese Tastenkombination wird bereits von (%1) verwendet. Fortfahren?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Die Aktion konnte nicht ausgeführt werden.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Zeitüberschreitung der Aktion.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>Das Zielgerät unterstützt diese Aktion nicht.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Audioformat oder Codec wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Videoformat oder Codec wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>Das Zielgerät existiert möglicherweise nicht oder wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Gerät ausgelastet. Der Befehl kann im Moment nicht ausgeführt werden.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Eines der Geräte unterstützt keine Mehrfachanzeige. Zu diesem Gerät wechseln?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Wechseln</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Sie haben einen zweiten Empfänger ausgewählt. Möchten Sie Inhalte auf mehreren Empfängern teilen oder zu diesem Empfänger wechseln?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Mehrere</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>Der Empfänger hat andere Fähigkeiten als der aktuelle. Einige Funktionen sind möglicherweise deaktiviert. Fortfahren?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>Die Moderation wird ausgeschaltet, wenn Sie sich mit einem zweiten Empfänger verbinden. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Das Videostreaming wird deaktiviert, wenn Sie sich mit einem zweiten Empfänger verbinden. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Moderation und Videostreaming werden deaktiviert, wenn Sie sich mit einem zweiten Empfänger verbinden. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>Höchstens 4 Geräte</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Wenn Sie sich mit einem 5. Empfänger verbinden, werden die 4 derzeit verbundenen Geräte getrennt. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>Die Verbindung zu %1 wurde getrennt. Soll der Ton an %2 übertragen werden?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Fernsteuerungsaktion erkannt</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Sie können die Fernsteuerung Ihres Geräts erlauben. Diese Funktion ist derzeit deaktiviert. Sie können sie in den Einstellungen aktivieren.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Zu den Einstellungen</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>OK, verstanden</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Nicht mehr erinnern</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Steuerung durch Empfänger zulassen</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Bitte beachten Sie: Wenn Sie diese Funktion aktivieren, können andere Ihren Computer per Maus, Touchscreen oder Tastatur fernsteuern.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>ZULASSEN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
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
        <translation>Mehrere</translation>
    </message>
</context>
</TS>