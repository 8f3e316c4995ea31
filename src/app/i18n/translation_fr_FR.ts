<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Recopie d’écran</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Diffusion vidéo</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Aucun résultat.
Essayez une autre recherche.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Aucun récepteur compatible trouvé.
Vérifiez votre connexion réseau et réessayez.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Ouvrir la page d’administration</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Retirer des favoris</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Ajouter aux favoris</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Recherchez votre appareil ici</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Saisir une IP ou un nom d’hôte</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Contrat de licence</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Contrat de licence utilisateur final :</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Aucun résultat.
Essayez une autre recherche.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Aucun favori.
Ajoutez un récepteur aux favoris.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>En haut à gauche</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>En haut à droite</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>En bas à gauche</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>En bas à droite</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Disposition automatique</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Actualiser la liste</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Rechercher dans la liste</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Disposition automatique</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Rétablir le son</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Couper le son</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Diffuser une vidéo</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Réduire la liste des appareils</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Développer la liste des appareils</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Démarrer la recopie</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Choisissez un fichier vidéo</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Fichiers vidéo (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Mot de passe incorrect, veuillez réessayer !!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Un modérateur est déjà connecté.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Connexion du modérateur refusée (erreur %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Mot de passe du modérateur</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>CONNEXION</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Modérateur</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Déconnexion du modérateur</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Se déconnecter et fermer la fenêtre du modérateur.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>DÉCONNEXION</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Désactiver la modération</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Fermer la fenêtre du modérateur et désactiver la modération.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Déconnecter tous les autres utilisateurs</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Déconnecter tous les utilisateurs sauf vous (modérateur).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Déconnexion</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>TOUT DÉCONNECTER</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Code : </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP : </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Afficher les infos de connexion</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Saisissez le code affiché sur 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Code incorrect, veuillez réessayer.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>code</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Guide de démarrage Lumacast</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Partager l’écran</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>choisissez un récepteur dans la liste et cliquez sur « CONNECTER »</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Profitez-en</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>découvrez comment Lumacast rend
 réunions et cours simples et agréables !</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Détecté</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>CONNECTER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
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
        <translation>Obtenir de l’aide</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Mode :</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Dupliquer</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Étendre</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Format d’image :</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Ajuster au plein écran</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Conserver les proportions</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Prise en charge USB distante :</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Multitouch universel</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simuler en USB local</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Liste des favoris :</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(Le fichier n’est pas valide ou n’existe pas)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Autoriser le contrôle depuis des tablettes</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>Code d’accès</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Définissez un code à 4 chiffres pour l’accès depuis des tablettes</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Autoriser la redirection de la projection vers des navigateurs</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Autoriser le contrôle depuis les récepteurs</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Autoriser le contrôle à distance par la souris ou l’écran tactile</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Autoriser le contrôle à distance par le clavier</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Afficher le cadre d’écran virtuel pendant la projection</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio :</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Couper le son du PC pendant la projection</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Autres :</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Toujours au premier plan</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Rechercher automatiquement les mises à jour</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Configurer les raccourcis</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Rétablir les valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Version : </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Lecture/Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Afficher en plein écran</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Afficher en haut à gauche</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Afficher en haut à droite</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Afficher en bas à gauche</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Afficher en bas à droite</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Activer/désactiver l’écran étendu</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Couper/rétablir le son</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Basculer plein écran/disposition automatique</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoris</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avancé</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Raccourcis</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Définissez un code à 4 chiffres pour l’accès depuis des tablettes</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Choisissez un ou plusieurs fichiers</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Fichiers de favoris (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Enregistrer le fichier</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Choisissez un fichier</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Préférences...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Rechercher des mises à jour...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Loupe</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Se connecter à plusieurs appareils</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>Le projecteur est en mode conférence. Seul l’administrateur de la conférence peut autoriser une projection.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Récepteur introuvable. Vérifiez l’adresse IP ou le nom d’hôte.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Vous avez été déconnecté de %1. Un modérateur en est peut-être à l’origine. Sinon, vérifiez l’état de cet appareil.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Un modérateur %1 de %2 est déjà connecté.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>Le récepteur sélectionné est déjà connecté.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Impossible de se connecter au récepteur.
Vérifiez votre configuration réseau et réessayez.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Limite de bande passante dépassée</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>La projection est refusée en raison des limites de bande passante du système</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Projection en cours !
Voulez-vous vraiment fermer l’application ?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Nouvelle version disponible</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Une nouvelle version de Lumacast (%1) est disponible. Voulez-vous la télécharger maintenant ?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>PLUS TARD</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>TÉLÉCHARGER ET METTRE À JOUR</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Ne plus me demander.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>Vous êtes à jour !</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) est actuellement la version la plus récente.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Échec de la mise à jour du logiciel.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Téléchargement terminé !</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>La connexion au serveur a été interrompue, car son identité n’a pas pu être entièrement vérifiée. Assurez-vous de vous connecter au bon serveur pour les services Lumacast.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>Un pilote vidéo est nécessaire pour activer l’écran étendu virtuel. Voulez-vous le télécharger et l’installer ?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>Un pilote audio est nécessaire pour projeter le son. Voulez-vous le télécharger et l’installer ?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>Un pilote est nécessaire pour simuler l’USB distant comme périphérique local. Voulez-vous le télécharger et l’installer ?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Impossible de télécharger le pilote : les informations de mise à jour ne l’indiquent pas, ou son adresse est inaccessible. Vérifiez la connexion réseau et réessayez.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Veuillez patienter !
Chargement des périphériques USB HID.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Échec du chargement des périphériques USB HID.
Vérifiez et réessayez.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Veuillez patienter !
Suppression des périphériques USB HID.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>« Simuler en USB local » sera désactivé si les écrans de plusieurs appareils sont projetés en même temps.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Erreur inconnue !</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Ne débranchez pas le périphérique USB. Attendez la fin de son installation.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>« Simuler en USB local » ne peut pas fonctionner, car l’émetteur et le récepteur ne sont pas sur le même sous-réseau.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Cette combinaison de touches est utilisée par (%1). Continuer ?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Impossible d’exécuter cette action.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Délai de l’action dépassé.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>L’appareil cible ne prend pas en charge cette action.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Format ou codec audio non pris en charge.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Format ou codec vidéo non pris en charge.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>L’appareil cible n’existe peut-être pas ou est introuvable.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Appareil occupé. Impossible d’exécuter la commande pour le moment.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>L’un des appareils ne prend pas en charge l’affichage multiple. Basculer vers cet appareil ?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Basculer</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Vous avez sélectionné un deuxième récepteur. Voulez-vous partager le contenu sur plusieurs récepteurs ou basculer vers ce récepteur ?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Plusieurs</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>Ce récepteur n’a pas les mêmes capacités que l’actuel. Certaines fonctions peuvent être désactivées. Continuer ?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>La modération sera désactivée si vous vous connectez à un deuxième récepteur. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>La diffusion vidéo sera désactivée si vous vous connectez à un deuxième récepteur. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>La modération et la diffusion vidéo seront désactivées si vous vous connectez à un deuxième récepteur. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>4 appareils au maximum</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Si vous vous connectez à un 5e récepteur, les 4 appareils actuellement connectés seront déconnectés. Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 est déconnecté. Voulez-vous transmettre le son à %2 ?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Action de contrôle à distance détectée</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Vous pouvez autoriser le contrôle à distance de votre appareil. Cette fonction est actuellement désactivée. Vous pouvez l’activer dans les Préférences.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Ouvrir les préférences</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>OK, j’ai compris</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Ne plus me le rappeler</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Autoriser le contrôle depuis les récepteurs</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Attention : l’activation de cette fonction permet à d’autres personnes de contrôler votre ordinateur à distance avec une souris, un écran tactile ou un clavier.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>AUTORISER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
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
        <translation>Plusieurs</translation>
    </message>
</context>
</TS>