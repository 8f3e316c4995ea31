<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Pronto</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Espelhando a tela</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Transmissão de vídeo</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Nenhum resultado encontrado.
Tente outra pesquisa.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>Nenhum receptor compatível encontrado.
Verifique a conexão de rede e tente novamente.</translation>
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
        <translation>CONECTAR</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Abrir a página de administração</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Remover dos favoritos</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Adicionar aos favoritos</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Encontre seu dispositivo aqui</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Digite o IP ou o nome do host</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>CONECTAR</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>Contrato de licença</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>Contrato de licença do usuário final:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>Nenhum resultado encontrado.
Tente outra pesquisa.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Nenhum favorito.
Adicione receptores aos favoritos.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Superior esquerdo</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Superior direito</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Inferior esquerdo</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Inferior direito</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Tela cheia</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Layout automático</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Atualizar lista</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Localizar na lista</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Layout automático</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Tela cheia</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ativar som</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Sem som</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Transmitir vídeo</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Recolher a lista de dispositivos</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Expandir a lista de dispositivos</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Iniciar espelhamento</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Escolha um arquivo de vídeo</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Arquivos de vídeo (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Senha incorreta, tente novamente!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>Já existe um moderador conectado.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Login do moderador recusado (erro %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Senha do moderador</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ENTRAR</translation>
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
        <translation>Saída do moderador</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Sair e fechar a janela do moderador.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>SAIR</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Desativar moderação</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Fechar a janela do moderador e desativar a moderação.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Desconectar todos os outros usuários</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Desconectar todos os usuários, exceto você (moderador).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>Sair</translation>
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
        <translation>Mostrar informações da conexão</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Digite o código exibido em 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Código incorreto, tente novamente.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>código</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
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
        <translation>Guia rápido do Lumacast</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Compartilhar tela</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>escolha um receptor na lista e clique em "CONECTAR"</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Aproveite</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>descubra como o Lumacast torna
 reuniões e aulas fáceis e divertidas!</translation>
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
        <translation>Conectar</translation>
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
        <translation>EULA</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>Obter ajuda</translation>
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
        <translation>Estender</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Proporção:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Ajustar à tela cheia</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Manter proporção</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Suporte a USB remoto:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Multitoque universal</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simular como USB local</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar padrões</translation>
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
        <translation>(O arquivo é inválido ou não existe)</translation>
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
        <translation>Procurar</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar padrões</translation>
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
        <translation>Permitir controle por tablets</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>Código de acesso</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Defina um código de 4 dígitos para o acesso por tablets</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Permitir redirecionar a projeção da tela para navegadores</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Permitir controle pelos receptores</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Permitir controle remoto pelo mouse ou tela sensível ao toque</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Permitir controle remoto pelo teclado</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Mostrar a moldura de tela virtual durante a projeção</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Áudio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Silenciar o áudio do PC durante a projeção</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Outros:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Sempre visível</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Verificar atualizações automaticamente</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Verificar atualizações</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Configurar teclas de atalho</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Ativar</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar padrões</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Versão: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferências</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Reproduzir/Pausar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Exibir em tela cheia</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Exibir no canto superior esquerdo</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Exibir no canto superior direito</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Exibir no canto inferior esquerdo</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Exibir no canto inferior direito</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Alternar tela estendida</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Silenciar/Ativar som</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Alternar tela cheia/layout automático</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Geral</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avançado</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Teclas de atalho</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Sobre</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Defina um código de 4 dígitos para o acesso por tablets</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Escolha os arquivos</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Arquivos de favoritos (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Salvar arquivo</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Escolha um arquivo</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Preferências...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Verificar atualizações...</translation>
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
        <translation>Sobre</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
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
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Conectar a vários dispositivos</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>O projetor está no modo de conferência. Somente o administrador da conferência pode autorizar alguém a projetar.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Receptor não encontrado. Verifique o endereço IP ou o nome do host.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>Você foi desconectado de %1. Isso pode ter sido feito por um moderador. Caso contrário, verifique o status desse dispositivo.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>Já existe um moderador %1 de %2 conectado.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>O receptor selecionado já está conectado.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Não é possível conectar ao receptor.
Verifique a configuração de rede e tente novamente.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Limite de largura de banda excedido</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>A projeção foi recusada devido às limitações de largura de banda do sistema</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Projetando!
Tem certeza de que deseja fechar o aplicativo?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Baixando...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>Nova versão disponível</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Uma nova versão do Lumacast (%1) está disponível. Deseja baixá-la agora?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>MAIS TARDE</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>BAIXAR E ATUALIZAR</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Não perguntar novamente.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>Você está atualizado!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>O Lumacast (%1) é a versão mais recente disponível.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Falha na atualização do software.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Download concluído!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Verificando atualizações...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>A conexão com o servidor foi interrompida porque a identidade do servidor não pôde ser totalmente validada. Verifique se você está se conectando ao servidor correto dos serviços do Lumacast.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>É necessário um driver de vídeo para ativar a tela estendida virtual. Deseja baixá-lo e instalá-lo?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>É necessário um driver de áudio para projetar o som. Deseja baixá-lo e instalá-lo?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>É necessário um driver para simular o USB remoto como dispositivo local. Deseja baixá-lo e instalá-lo?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>Não foi possível baixar o driver: as informações de atualização não o indicam ou o endereço dele não pôde ser acessado. Verifique a conexão de rede e tente novamente.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Informação</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Aguarde!
Carregando dispositivos USB HID.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Falha ao carregar os dispositivos USB HID.
Verifique e tente novamente.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Aguarde!
Removendo dispositivos USB HID.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>"Simular como USB local" será desativado se telas de vários dispositivos forem projetadas ao mesmo tempo.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Erro desconhecido!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Não desconecte o dispositivo USB. Aguarde a conclusão da instalação do dispositivo USB.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>"Simular como USB local" não funciona porque o emissor e o receptor não estão na mesma sub-rede.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>Esta combinação de teclas é usada por (%1). Continuar?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Falha ao executar esta ação.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Tempo limite da ação esgotado.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>O dispositivo de destino não oferece suporte a esta ação.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Formato ou codec de áudio não compatível.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Formato ou codec de vídeo não compatível.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>O dispositivo de destino pode não existir ou não foi encontrado.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Dispositivo ocupado. Não é possível executar o comando no momento.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>Um dos dispositivos não oferece suporte a várias telas. Mudar para este dispositivo?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Mudar</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>Você selecionou um segundo receptor. Deseja compartilhar o conteúdo com vários receptores ou mudar para este receptor?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Vários</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>O receptor tem recursos diferentes do atual. Algumas funções podem ser desativadas. Continuar?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>A moderação será desativada se você conectar a um segundo receptor. Deseja continuar?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>A transmissão de vídeo será desativada se você conectar a um segundo receptor. Deseja continuar?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>A moderação e a transmissão de vídeo serão desativadas se você conectar a um segundo receptor. Deseja continuar?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>No máximo 4 dispositivos</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>Se você conectar a um 5º receptor, os 4 dispositivos conectados no momento serão desconectados. Deseja continuar?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 foi desconectado. Deseja transmitir o áudio para %2?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Ação de controle remoto detectada</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>Você pode permitir o controle remoto do seu dispositivo. Este recurso está desativado no momento. Você pode ativá-lo nas Preferências.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Ir para Preferências</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>OK, entendi</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Não lembrar novamente</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Permitir controle pelos receptores</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Atenção: ao ativar este recurso, outras pessoas poderão controlar o seu computador remotamente com mouse, tela sensível ao toque ou teclado.</translation>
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
        <translation>Vários</translation>
    </message>
</context>
</TS>