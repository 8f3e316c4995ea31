<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Pronto</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Mirroring dello schermo</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Streaming video</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>In pausa</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Nessun risultato.
Prova un'altra ricerca.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Nessun ricevitore compatibile trovato.
Controlla la connessione di rete e riprova.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Disconnetti</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>CONNETTI</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Apri la pagina di amministrazione</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Rimuovi dai preferiti</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Aggiungi ai preferiti</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Cerca qui il tuo dispositivo</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Inserisci IP o nome host</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>CONNETTI</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Contratto di licenza</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Contratto di licenza con l'utente finale:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Nessun risultato.
Prova un'altra ricerca.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Nessun preferito.
Aggiungi un ricevitore ai preferiti.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>In alto a sinistra</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>In alto a destra</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>In basso a sinistra</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>In basso a destra</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Schermo intero</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Layout automatico</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Aggiorna elenco</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Cerca nell'elenco</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Layout automatico</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Schermo intero</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Riattiva audio</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Disattiva audio</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Trasmetti video</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Comprimi l'elenco dei dispositivi</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Espandi l'elenco dei dispositivi</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Avvia mirroring</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arresta</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Scegli un file video</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>File video (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Password errata, riprova!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Un moderatore ha già effettuato l'accesso.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Accesso del moderatore rifiutato (errore %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Password del moderatore</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ACCEDI</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Moderatore</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Uscita del moderatore</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Esci e chiudi la finestra del moderatore.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>ESCI</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Disattiva moderazione</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Chiudi la finestra del moderatore e disattiva la moderazione.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Disconnetti tutti gli altri utenti</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Disconnetti tutti gli utenti tranne te (moderatore).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fatto</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>DISCONNETTI TUTTI</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Codice: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Mostra info connessione</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Inserisci il codice visualizzato su 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Codice errato, riprova.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>codice</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Guida rapida di Lumacast</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Condividi lo schermo</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>scegli un ricevitore dall'elenco e fai clic su "CONNETTI"</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Buon divertimento</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>scopri come Lumacast rende
 riunioni e lezioni semplici e divertenti!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Rilevato</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>Connetti</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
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
        <translation>Assistenza</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Modalità:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplica</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Estendi</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Proporzioni:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Adatta a schermo intero</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Mantieni proporzioni</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Supporto USB remoto:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Multitouch universale</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simula come USB locale</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Ripristina predefiniti</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Elenco preferiti:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(Il file non è valido o non esiste)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importa</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Esporta</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Sfoglia</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Ripristina predefiniti</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Nome:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Consenti il controllo dai tablet</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>Codice di accesso</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Imposta un codice di 4 cifre per l'accesso dai tablet</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Consenti il reindirizzamento della proiezione ai browser</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Consenti il controllo dai ricevitori</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Consenti il controllo remoto tramite mouse o touchscreen</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Consenti il controllo remoto tramite tastiera</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Mostra la cornice dello schermo virtuale durante la proiezione</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Disattiva l'audio del PC durante la proiezione</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Altro:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Sempre in primo piano</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Controlla automaticamente gli aggiornamenti</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Controlla aggiornamenti</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Configura tasti rapidi</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Attiva</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Ripristina predefiniti</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Versione: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferenze</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Riproduci/Pausa</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arresta</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Mostra a schermo intero</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Mostra in alto a sinistra</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Mostra in alto a destra</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Mostra in basso a sinistra</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Mostra in basso a destra</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Attiva/disattiva schermo esteso</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Disattiva/attiva audio</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Alterna schermo intero/layout automatico</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Generale</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Preferiti</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avanzate</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Tasti rapidi</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Imposta un codice di 4 cifre per l'accesso dai tablet</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Scegli i file</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>File dei preferiti (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Salva file</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Scegli un file</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Preferenze...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Controlla aggiornamenti...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Lente</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnetti</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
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
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avviso</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Connetti a più dispositivi</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>Il proiettore è in modalità conferenza. Solo l'amministratore della conferenza può autorizzare qualcuno a proiettare.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Ricevitore non trovato. Controlla l'indirizzo IP o il nome host.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnesso</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Sei stato disconnesso da %1. Potrebbe essere stato un moderatore. In caso contrario, controlla lo stato del dispositivo.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Il moderatore %1 di %2 ha già effettuato l'accesso.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>Il ricevitore selezionato è già connesso.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Impossibile connettersi al ricevitore.
Controlla la configurazione di rete e riprova.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Limite di larghezza di banda superato</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>La proiezione è stata rifiutata per i limiti di larghezza di banda del sistema</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Proiezione in corso!
Vuoi davvero chiudere l'applicazione?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Download in corso...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Nuova versione disponibile</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>È disponibile una nuova versione di Lumacast (%1). Vuoi scaricarla ora?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>PIÙ TARDI</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>SCARICA E AGGIORNA</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Non chiedere più.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>Sei aggiornato!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) è la versione più recente disponibile.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Aggiornamento del software non riuscito.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Download completato!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Ricerca di aggiornamenti...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>La connessione al server è stata interrotta perché non è stato possibile verificarne completamente l'identità. Assicurati di connetterti al server corretto per i servizi Lumacast.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>È necessario un driver video per attivare lo schermo esteso virtuale. Vuoi scaricarlo e installarlo?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>È necessario un driver audio per proiettare l'audio. Vuoi scaricarlo e installarlo?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>È necessario un driver per simulare l'USB remoto come dispositivo locale. Vuoi scaricarlo e installarlo?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Impossibile scaricare il driver: le informazioni di aggiornamento non lo indicano oppure il suo indirizzo non è raggiungibile. Controlla la connessione di rete e riprova.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Attendere!
Caricamento dei dispositivi USB HID.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Caricamento dei dispositivi USB HID non riuscito.
Controlla e riprova.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Attendere!
Rimozione dei dispositivi USB HID.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>"Simula come USB locale" verrà disattivato se vengono proiettati contemporaneamente gli schermi di più dispositivi.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Errore sconosciuto!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Non scollegare il dispositivo USB. Attendi il completamento dell'installazione del dispositivo USB.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>"Simula come USB locale" non può funzionare perché il mittente e il ricevitore non si trovano nella stessa sottorete.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Questa combinazione di tasti è usata da (%1). Continuare?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Impossibile eseguire questa azione.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Timeout dell'azione.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>Il dispositivo di destinazione non supporta questa azione.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Formato o codec audio non supportato.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Formato o codec video non supportato.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>Il dispositivo di destinazione potrebbe non esistere o non essere trovato.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Dispositivo occupato. Impossibile eseguire il comando in questo momento.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Uno dei dispositivi non supporta la visualizzazione multipla. Passare a questo dispositivo?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Passa</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Hai selezionato un secondo ricevitore. Vuoi condividere i contenuti su più ricevitori o passare a questo ricevitore?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Più ricevitori</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>Il ricevitore ha funzionalità diverse da quello attuale. Alcune funzioni potrebbero essere disattivate. Continuare?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>La moderazione verrà disattivata se ti connetti a un secondo ricevitore. Vuoi continuare?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Lo streaming video verrà disattivato se ti connetti a un secondo ricevitore. Vuoi continuare?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>La moderazione e lo streaming video verranno disattivati se ti connetti a un secondo ricevitore. Vuoi continuare?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>Massimo 4 dispositivi</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Se ti connetti a un 5° ricevitore, i 4 dispositivi attualmente connessi verranno disconnessi. Vuoi continuare?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 è disconnesso. Vuoi trasmettere l'audio a %2?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Rilevata un'azione di controllo remoto</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Puoi consentire il controllo remoto del dispositivo. Questa funzione è attualmente disattivata. Puoi attivarla nelle Preferenze.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Vai alle preferenze</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>OK, ho capito</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Non ricordarmelo più</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Consenti il controllo dai ricevitori</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Attenzione: attivando questa funzione altre persone potranno controllare il computer da remoto con mouse, touchscreen o tastiera.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>CONSENTI</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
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
        <translation>Più ricevitori</translation>
    </message>
</context>
</TS>