<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Scherm spiegelen</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Videostreaming</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Gepauzeerd</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Geen resultaten gevonden.
Probeer een andere zoekopdracht.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Geen compatibele ontvanger gevonden.
Controleer uw netwerkverbinding en probeer het opnieuw.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Verbreken</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>VERBINDEN</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Beheerpagina openen</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Verwijderen uit favorieten</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Toevoegen aan favorieten</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Zoek hier uw apparaat</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Voer IP of hostnaam in</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>VERBINDEN</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Licentieovereenkomst</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Licentieovereenkomst voor eindgebruikers:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Sluiten</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Geen resultaten gevonden.
Probeer een andere zoekopdracht.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Geen favorieten.
Voeg ontvangers toe aan favorieten.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Linksboven</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Rechtsboven</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Linksonder</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Rechtsonder</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Volledig scherm</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Automatische indeling</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Lijst vernieuwen</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Zoeken in lijst</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Automatische indeling</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Volledig scherm</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Geluid aan</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Dempen</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Video streamen</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Apparatenlijst inklappen</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Apparatenlijst uitklappen</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Spiegelen starten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pauzeren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Kies een videobestand</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Videobestanden (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Onjuist wachtwoord, probeer het opnieuw!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Er is al een moderator aangemeld.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Aanmelding als moderator geweigerd (fout %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Moderatorwachtwoord</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>AANMELDEN</translation>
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
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Moderator afmelden</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Afmelden en moderatorvenster sluiten.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>AFMELDEN</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Moderatie uitschakelen</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Moderatorvenster sluiten en moderatie uitschakelen.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Alle andere gebruikers loskoppelen</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Alle gebruikers behalve uzelf (moderator) loskoppelen.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Klaar</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Afmelden</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>ALLES VERBREKEN</translation>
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
        <translation>Verbindingsinfo tonen</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Voer de code in die wordt weergegeven op 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Onjuiste code, probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>Toegangscode</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast snelstartgids</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Scherm delen</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>kies een ontvanger uit de lijst en klik op "VERBINDEN"</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Veel plezier</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>ervaar hoe Lumacast
 vergaderen en lesgeven makkelijk en leuk maakt!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Gevonden</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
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
        <translation>Hulp krijgen</translation>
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
        <translation>Dupliceren</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Uitbreiden</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Beeldverhouding:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Aanpassen aan volledig scherm</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Beeldverhouding behouden</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Ondersteuning externe USB:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Universele multitouch</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simuleren als lokale USB</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standaardwaarden herstellen</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Favorietenlijst:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(Het bestand is ongeldig of bestaat niet)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importeren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporteren</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Bladeren</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standaardwaarden herstellen</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Naam:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Bediening vanaf tablets toestaan</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>code</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Stel een 4-cijferige code in voor toegang vanaf tablets</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Doorsturen van de schermprojectie naar browsers toestaan</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Bediening vanaf ontvangers toestaan</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Bediening op afstand via muis of aanraakscherm toestaan</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Bediening op afstand via toetsenbord toestaan</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Virtueel schermkader tonen tijdens projectie</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>PC-geluid dempen tijdens projectie</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Overige:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Altijd bovenop</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Automatisch naar updates zoeken</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Naar updates zoeken</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Sneltoetsen instellen</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Inschakelen</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Standaardwaarden herstellen</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Versie: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Voorkeuren</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Afspelen/Pauzeren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Op volledig scherm weergeven</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Linksboven weergeven</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Rechtsboven weergeven</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Linksonder weergeven</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Rechtsonder weergeven</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Uitgebreid scherm wisselen</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Dempen/Geluid aan</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Wisselen tussen volledig scherm en automatische indeling</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Algemeen</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favorieten</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Geavanceerd</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Sneltoetsen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Stel een 4-cijferige code in voor toegang vanaf tablets</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Kies bestand(en)</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Favorietenbestanden (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Bestand opslaan</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Kies een bestand</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Voorkeuren...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Naar updates zoeken...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Vergrootglas</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Verbreken</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Afsluiten</translation>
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
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nee</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Waarschuwing</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Verbinden met meerdere apparaten</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>De projector staat in vergadermodus. Alleen de beheerder van de vergadering kan iemand laten projecteren.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Ontvanger niet gevonden. Controleer het IP-adres of de hostnaam.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Verbinding verbroken</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>De verbinding met %1 is verbroken. Dit kan door een moderator zijn gedaan. Zo niet, controleer dan de status van dat apparaat.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Er is al een moderator %1 van %2 aangemeld.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>De geselecteerde ontvanger is al verbonden.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Kan geen verbinding maken met de ontvanger.
Controleer uw netwerkinstellingen en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Bandbreedtelimiet overschreden</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>De projectie is geweigerd vanwege de bandbreedtebeperkingen van het systeem</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Projectie actief!
Weet u zeker dat u de toepassing wilt sluiten?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Downloaden...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Nieuwe versie beschikbaar</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Er is een nieuwe versie van Lumacast (%1) beschikbaar. Wilt u deze nu downloaden?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>LATER</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>DOWNLOADEN EN BIJWERKEN</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Niet meer vragen.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>U bent up-to-date!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) is de nieuwste beschikbare versie.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Software-update mislukt.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Download voltooid!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Zoeken naar updates...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>De verbinding met de server is verbroken omdat de identiteit van de server niet volledig kon worden gevalideerd. Zorg dat u verbinding maakt met de juiste server voor Lumacast-diensten.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>Er is een videostuurprogramma nodig voor het virtuele uitgebreide scherm. Wilt u het downloaden en installeren?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>Er is een audiostuurprogramma nodig om geluid te projecteren. Wilt u het downloaden en installeren?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>Er is een stuurprogramma nodig om externe USB als lokaal apparaat te simuleren. Wilt u het downloaden en installeren?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Het stuurprogramma kan niet worden gedownload: de update-informatie noemt het niet, of het adres is niet bereikbaar. Controleer de netwerkverbinding en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Even geduld!
USB HID-apparaten worden geladen.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Laden van USB HID-apparaten mislukt.
Controleer en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Even geduld!
USB HID-apparaten worden verwijderd.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>"Simuleren als lokale USB" wordt uitgeschakeld als de schermen van meerdere apparaten tegelijk worden geprojecteerd.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Onbekende fout!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Koppel het USB-apparaat niet los. Wacht tot de installatie van het USB-apparaat is voltooid.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>"Simuleren als lokale USB" werkt niet omdat de zender en de ontvanger niet in hetzelfde subnet zitten.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Deze toetscombinatie wordt gebruikt door (%1). Doorgaan?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Deze actie kon niet worden uitgevoerd.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Time-out van de actie.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>Het doelapparaat ondersteunt deze actie niet.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Audioformaat of codec niet ondersteund.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Videoformaat of codec niet ondersteund.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>Het doelapparaat bestaat mogelijk niet of is niet gevonden.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Apparaat bezet. De opdracht kan nu niet worden uitgevoerd.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Een van de apparaten ondersteunt geen meervoudige weergave. Naar dit apparaat overschakelen?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Overschakelen</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>U hebt een tweede ontvanger geselecteerd. Wilt u inhoud op meerdere ontvangers delen of naar deze ontvanger overschakelen?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Meerdere</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>De ontvanger heeft andere mogelijkheden dan de huidige. Sommige functies worden mogelijk uitgeschakeld. Doorgaan?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>Moderatie wordt uitgeschakeld als u verbinding maakt met een tweede ontvanger. Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Videostreaming wordt uitgeschakeld als u verbinding maakt met een tweede ontvanger. Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Moderatie en videostreaming worden uitgeschakeld als u verbinding maakt met een tweede ontvanger. Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>Maximaal 4 apparaten</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Als u verbinding maakt met een 5e ontvanger, wordt de verbinding met de 4 huidige apparaten verbroken. Wilt u doorgaan?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>De verbinding met %1 is verbroken. Wilt u het geluid naar %2 sturen?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Actie voor bediening op afstand gedetecteerd</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>U kunt bediening op afstand van uw apparaat toestaan. Deze functie is momenteel uitgeschakeld. U kunt deze inschakelen in de Voorkeuren.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Naar voorkeuren</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>OK, begrepen</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Niet meer herinneren</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Bediening vanaf ontvangers toestaan</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Let op: als u deze functie inschakelt, kunnen anderen uw computer op afstand bedienen met een muis, aanraakscherm of toetsenbord.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>TOESTAAN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULEREN</translation>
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
        <translation>Meerdere</translation>
    </message>
</context>
</TS>