<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>준비</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>화면 미러링 중</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>비디오 스트리밍 중</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>일시 중지됨</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>검색 결과가 없습니다.
다른 검색어를 입력해 보십시오.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>호환되는 수신기를 찾을 수 없습니다.
네트워크 연결을 확인한 후 다시 시도하십시오.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>연결 끊기</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>관리 페이지 열기</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>즐겨찾기에서 제거</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>즐겨찾기에 추가</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>여기에서 장치 찾기</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>IP 또는 호스트 이름 입력</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>사용권 계약</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>최종 사용자 사용권 계약:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>검색 결과가 없습니다.
다른 검색어를 입력해 보십시오.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>즐겨찾기가 비어 있습니다.
수신기를 즐겨찾기에 추가하십시오.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>왼쪽 위</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>오른쪽 위</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>왼쪽 아래</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>오른쪽 아래</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>전체 화면</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>자동 레이아웃</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>목록 새로 고침</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>목록에서 찾기</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>자동 레이아웃</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>전체 화면</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>음소거 해제</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>음소거</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>비디오 스트리밍</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>장치 목록 접기</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>장치 목록 펼치기</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>미러링 시작</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>일시 중지</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>비디오 파일을 선택하십시오</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>비디오 파일 (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>암호가 올바르지 않습니다. 다시 시도하십시오!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>이미 중재자가 로그인되어 있습니다.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>중재자 로그인이 거부되었습니다(오류 %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>중재자 암호</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>로그인</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>중재자</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>중재자 로그아웃</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>로그아웃하고 중재자 창을 닫습니다.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>중재 끄기</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>중재자 창을 닫고 중재를 끕니다.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>다른 모든 사용자 연결 끊기</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>본인(중재자)을 제외한 모든 사용자의 연결을 끊습니다.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>모두 연결 끊기</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>코드: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>연결 정보 표시</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>다음에 표시된 코드를 입력하십시오: 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>코드가 올바르지 않습니다. 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>암호 코드</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast 빠른 안내서</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>화면 공유</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>목록에서 수신기를 선택하고 "연결"을 클릭하십시오</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>즐기세요</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>Lumacast로 회의와 수업을
 쉽고 즐겁게 경험해 보세요!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>감지됨</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>사용권 계약</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>도움말</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>모드:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>복제</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>확장</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>화면 비율:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>전체 화면에 맞춤</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>화면 비율 유지</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>원격 USB 지원:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>범용 멀티 터치</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>로컬 USB로 시뮬레이션</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>기본값 복원</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>즐겨찾기 목록:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(파일이 잘못되었거나 존재하지 않습니다)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>가져오기</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>찾아보기</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>기본값 복원</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>이름:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>태블릿에서 제어 허용</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>암호 코드</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>태블릿에서 접속할 4자리 암호 코드를 설정하십시오</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>화면 투사를 브라우저로 전달하도록 허용</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>수신기의 제어 입력 허용</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>마우스 또는 터치스크린 입력으로 원격 제어 허용</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>키보드 입력으로 원격 제어 허용</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>투사 중 가상 화면 테두리 표시</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>오디오:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>투사 중 PC 오디오 음소거</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>기타:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>항상 위에 표시</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>자동으로 업데이트 확인</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>업데이트 확인</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>단축키 설정</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>사용</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>기본값 복원</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>버전: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>환경설정</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>재생/일시 중지</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>중지</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>전체 화면으로 표시</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>왼쪽 위에 표시</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>오른쪽 위에 표시</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>왼쪽 아래에 표시</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>오른쪽 아래에 표시</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>확장 화면 전환</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>음소거/음소거 해제</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>전체 화면/자동 레이아웃 전환</translation>
    </message>
    <message>
        <source>General</source>
        <translation>일반</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>즐겨찾기</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>고급</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>단축키</translation>
    </message>
    <message>
        <source>About</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>태블릿에서 접속할 4자리 암호 코드를 설정하십시오</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>파일을 선택하십시오</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>즐겨찾기 파일 (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>파일 저장</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>파일을 선택하십시오</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>환경설정...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>업데이트 확인...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>돋보기</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>연결 끊기</translation>
    </message>
    <message>
        <source>About</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>종료</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>예</translation>
    </message>
    <message>
        <source>No</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>경고</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>여러 장치에 연결</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>프로젝터가 회의 모드입니다. 회의 관리자만 투사할 사람을 지정할 수 있습니다.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>수신기를 찾을 수 없습니다. IP 주소 또는 호스트 이름을 확인하십시오.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>연결 끊김</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>%1에서 연결이 끊어졌습니다. 중재자가 끊었을 수 있습니다. 그렇지 않다면 해당 장치의 상태를 확인하십시오.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>%2의 중재자 %1이(가) 이미 로그인되어 있습니다.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>선택한 수신기는 이미 연결되어 있습니다.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>수신기에 연결할 수 없습니다.
네트워크 구성을 확인한 후 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>대역폭 한도 초과</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>시스템의 대역폭 제한으로 투사가 거부되었습니다</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>투사 중입니다!
이 응용 프로그램을 닫으시겠습니까?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>새 버전 사용 가능</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Lumacast의 새 버전(%1)을 사용할 수 있습니다. 지금 다운로드하시겠습니까?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>다운로드 및 업데이트</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>다시 묻지 않음.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>최신 버전입니다!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast(%1)가 현재 사용 가능한 최신 버전입니다.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>소프트웨어 업데이트에 실패했습니다.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>다운로드 완료!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>업데이트를 확인하는 중...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>서버의 신원을 완전히 확인할 수 없어 서버와의 연결이 끊어졌습니다. Lumacast 서비스의 올바른 서버에 연결하고 있는지 확인하십시오.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>가상 확장 디스플레이를 사용하려면 비디오 드라이버가 필요합니다. 다운로드하여 설치하시겠습니까?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>오디오를 투사하려면 오디오 드라이버가 필요합니다. 다운로드하여 설치하시겠습니까?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>원격 USB를 로컬 장치로 시뮬레이션하려면 드라이버가 필요합니다. 다운로드하여 설치하시겠습니까?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>드라이버를 다운로드할 수 없습니다. 업데이트 정보에 드라이버가 없거나 해당 주소에 연결할 수 없습니다. 네트워크 연결을 확인한 후 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>잠시 기다리십시오!
USB HID 장치를 불러오는 중입니다.</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>USB HID 장치를 불러오지 못했습니다.
확인한 후 다시 시도하십시오.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>잠시 기다리십시오!
USB HID 장치를 제거하는 중입니다.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>여러 장치의 화면을 동시에 투사하면 "로컬 USB로 시뮬레이션"이 비활성화됩니다.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>알 수 없는 오류!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>USB 장치를 분리하지 마십시오. USB 장치 설치가 완료될 때까지 기다리십시오.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>송신 장치와 수신 장치가 같은 서브넷에 있지 않아 "로컬 USB로 시뮬레이션"을 사용할 수 없습니다.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>이 키 조합은 (%1)에서 사용 중입니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>이 작업을 실행하지 못했습니다.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>작업 시간이 초과되었습니다.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>대상 장치가 이 작업을 지원하지 않습니다.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>지원되지 않는 오디오 형식 또는 코덱입니다.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>지원되지 않는 비디오 형식 또는 코덱입니다.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>대상 장치가 없거나 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>장치가 사용 중입니다. 지금은 명령을 실행할 수 없습니다.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>장치 중 하나가 다중 디스플레이를 지원하지 않습니다. 이 장치로 전환하시겠습니까?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>전환</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>두 번째 수신기를 선택했습니다. 여러 수신기에 콘텐츠를 공유하시겠습니까, 아니면 이 수신기로 전환하시겠습니까?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>여러 대</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>이 수신기는 현재 수신기와 기능이 다릅니다. 일부 기능이 비활성화될 수 있습니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>두 번째 수신기에 연결하면 중재가 꺼집니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>두 번째 수신기에 연결하면 비디오 스트리밍이 비활성화됩니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>두 번째 수신기에 연결하면 중재 및 비디오 스트리밍이 비활성화됩니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>최대 4대의 장치</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>5번째 수신기에 연결하면 현재 연결된 4대의 장치 연결이 끊어집니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1의 연결이 끊어졌습니다. 오디오를 %2(으)로 전송하시겠습니까?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>원격 제어 동작 감지됨</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>장치의 원격 제어를 허용할 수 있습니다. 이 기능은 현재 비활성화되어 있습니다. 환경설정에서 사용하도록 설정할 수 있습니다.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>환경설정으로 이동</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>확인했습니다</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>다시 알리지 않음</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>수신기의 제어 입력 허용</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>이 기능을 사용하면 다른 사람이 마우스, 터치스크린 또는 키보드로 컴퓨터를 원격 제어할 수 있으니 주의하십시오.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>허용</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>취소</translation>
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
        <translation>여러 대</translation>
    </message>
</context>
</TS>