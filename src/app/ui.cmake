# The user interface of lumacast: the QML windows, their images, the twelve
# translations and the licence text as one compiled-in resource tree
# (":/desktop/qml", ":/desktop/images", ":/desktop/i18n", ":/desktop/eula"),
# and the painted QML items, all in the library `app_ui`.
#
# Images are drawn as SVG under images/ with colour tokens (@FG@, @BG@, @BGO@,
# @OP@, @INV@) and rasterised while building, once per state the QML asks for:
# "<base>.png", "<base>-hover.png", "<base>-press.png", "<base>-disable.png"
# (and "-w" for the layout menu's icons). The colours of each state come from
# the image's theme below.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Qml Quick LinguistTools)

find_program(UI_RSVG_CONVERT rsvg-convert REQUIRED)
# ImageMagick's own program by its versioned name first (the plain name may be
# a wrapper of the environment).
find_program(UI_IMAGEMAGICK_CONVERT NAMES convert-im6.q16 convert REQUIRED)

set(ui_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(ui_build_dir ${CMAKE_CURRENT_BINARY_DIR}/ui)
set(ui_resource_dir ${ui_build_dir}/desktop)

# --- Themes: "suffix|FG|BG|BGO|OP|INV" per state ------------------------------
# Glyphs on the dark mini panel and the moderator's overlays.
set(ui_theme_ondark
  "|#E8E8E8|#FFFFFF|0|1|#FFFFFF"
  "-hover|#FFFFFF|#FFFFFF|0.14|1|#FFFFFF"
  "-press|#0098FF|#FFFFFF|0.10|1|#FFFFFF"
  "-disable|#5E5E5E|#FFFFFF|0|1|#FFFFFF")
# The main actions (start, pause): a filled blue disc.
set(ui_theme_primary
  "|#FFFFFF|#0073CF|1|1|#FFFFFF"
  "-hover|#FFFFFF|#0098FF|1|1|#FFFFFF"
  "-press|#FFFFFF|#005A9E|1|1|#FFFFFF"
  "-disable|#8C8C8C|#3A3A3A|1|1|#FFFFFF")
set(ui_theme_secondary
  "|#FFFFFF|#4D4D4D|1|1|#FFFFFF"
  "-hover|#FFFFFF|#666666|1|1|#FFFFFF"
  "-press|#FFFFFF|#333333|1|1|#FFFFFF"
  "-disable|#6E6E6E|#2E2E2E|1|1|#FFFFFF")
# White glyphs on the blue title areas.
set(ui_theme_onblue
  "|#FFFFFF|#FFFFFF|0|1|#FFFFFF"
  "-hover|#FFFFFF|#FFFFFF|0.22|1|#FFFFFF"
  "-press|#FFFFFF|#003F73|0.45|1|#FFFFFF"
  "-disable|#FFFFFF|#FFFFFF|0|0.4|#FFFFFF")
set(ui_theme_danger
  "|#FFFFFF|#A3A3A3|1|1|#FFFFFF"
  "-hover|#FFFFFF|#E5484D|1|1|#FFFFFF"
  "-press|#FFFFFF|#C4373C|1|1|#FFFFFF"
  "-disable|#FFFFFF|#D0D0D0|1|1|#FFFFFF")
# Grey glyphs on the light list rows.
set(ui_theme_onlight
  "|#8C8C8C|#0073CF|0|1|#FFFFFF"
  "-hover|#0073CF|#0073CF|0.10|1|#FFFFFF"
  "-press|#005A9E|#0073CF|0.18|1|#FFFFFF"
  "-disable|#C8C8C8|#0073CF|0|1|#FFFFFF")
set(ui_theme_amber
  "|#FFAC00|#FFAC00|0|1|#FFFFFF"
  "-hover|#FFBD33|#FFAC00|0.12|1|#FFFFFF"
  "-press|#E09600|#FFAC00|0.20|1|#FFFFFF"
  "-disable|#D8D8D8|#FFAC00|0|1|#FFFFFF")
set(ui_theme_clear
  "|#B5B5B5|#000000|0|1|#FFFFFF"
  "-hover|#8C8C8C|#000000|0|1|#FFFFFF"
  "-press|#666666|#000000|0|1|#FFFFFF"
  "-disable|#D8D8D8|#000000|0|1|#FFFFFF")
set(ui_theme_pref
  "|#4D4D4D|#D6D3D5|1|1|#FFFFFF"
  "-hover|#0073CF|#D6D3D5|1|1|#FFFFFF"
  "-press|#005A9E|#D6D3D5|1|1|#FFFFFF"
  "-disable|#A0A0A0|#D6D3D5|1|1|#FFFFFF")
set(ui_theme_device
  "|#3E5468|#E1EAF3|1|1|#FFFFFF"
  "-hover|#3E5468|#E1EAF3|1|1|#FFFFFF"
  "-press|#3E5468|#E1EAF3|1|1|#FFFFFF"
  "-disable|#9AA7B3|#ECEFF2|1|1|#FFFFFF")
# The layout menu: black at rest, white ("-w") on the blue hovered row.
set(ui_theme_menu
  "|#333333|#FFFFFF|0|1|#FFFFFF"
  "-w|#FFFFFF|#FFFFFF|0|1|#0073CF"
  "-hover|#333333|#FFFFFF|0|1|#FFFFFF"
  "-press|#333333|#FFFFFF|0|1|#FFFFFF"
  "-disable|#B0B0B0|#FFFFFF|0|1|#FFFFFF")
# Pictures: every state looks the same but the disabled one, which fades.
set(ui_theme_plain
  "|#8C8C8C|#FFFFFF|0|1|#FFFFFF"
  "-hover|#8C8C8C|#FFFFFF|0|1|#FFFFFF"
  "-press|#8C8C8C|#FFFFFF|0|1|#FFFFFF"
  "-disable|#8C8C8C|#FFFFFF|0|0.5|#FFFFFF")

# --- Every image with its theme -------------------------------------------------
set(ui_images
  MainPanel/btn_play=primary MainPanel/btn_pause=primary MainPanel/btn_stop=secondary
  MainPanel/nav_btn_collapse=ondark MainPanel/nav_btn_expand=ondark
  MainPanel/logo=plain MainPanel/ico_manual=plain
  MainPanel/Search/nav_btn_refresh=ondark MainPanel/Search/nav_btn_find=ondark
  MainPanel/Search/btn_clear=clear MainPanel/Search/ico_search=clear
  MainPanel/Screen/btn_layoutctr=ondark MainPanel/Screen/btn_split_tl=ondark
  MainPanel/Screen/btn_split_tr=ondark MainPanel/Screen/btn_split_bl=ondark
  MainPanel/Screen/btn_split_br=ondark MainPanel/Screen/btn_split_full=ondark
  MainPanel/Screen/btn_video=ondark MainPanel/Screen/btn_mute=ondark MainPanel/Screen/btn_unmute=ondark
  MainPanel/Screen/split_menu/ico_split_tl=menu MainPanel/Screen/split_menu/ico_split_tr=menu
  MainPanel/Screen/split_menu/ico_split_bl=menu MainPanel/Screen/split_menu/ico_split_br=menu
  MainPanel/Screen/split_menu/ico_split_full=menu MainPanel/Screen/split_menu/ico_fullscreen=menu
  MainPanel/Screen/split_menu/ico_autolayout=menu
  MainPanel/MiniCtrlBar/header_btn_mini_quit=ondark MainPanel/MiniCtrlBar/header_btn_mini_maximize=ondark
  MainPanel/List/btn_disconnect=danger MainPanel/List/btn_favorite=onlight
  MainPanel/List/btn_favorite_act=amber MainPanel/List/btn_admin=onlight
  DeviceIcon/ico_android=device DeviceIcon/ico_mac-ios=device DeviceIcon/ico_windows=device
  DeviceIcon/ico_projector=device DeviceIcon/ico_sharp_tv=device DeviceIcon/ico_tv=device
  DeviceIcon/ico_wireless_device=device DeviceIcon/ico_connected=device
  TitleButton/WindowsStyle/header_btn_preferences_win=onblue TitleButton/WindowsStyle/header_btn_quit_win=onblue
  TitleButton/WindowsStyle/header_btn_minimize_win=onblue TitleButton/WindowsStyle/header_btn_minipanel_win=onblue
  ClientModeration/btn_moderator=onblue ClientModeration/btn_moderator_act=onblue
  ClientModeration/window_btn_win_close=onblue ClientModeration/window_btn_win_minimize=onblue
  ClientModeration/window_btn_win_fullscreen=onblue ClientModeration/window_btn_win_exit_fullscreen=onblue
  ClientModeration/btn_nav_info=ondark
  ClientModeration/btn_mdr_play=ondark ClientModeration/btn_mdr_stop=ondark
  ClientModeration/btn_mdr_auto=ondark ClientModeration/btn_mdr_full=ondark
  ClientModeration/img_mdr_thum_airplay=plain ClientModeration/img_mdr_thum_chromecast=plain
  ClientModeration/img_mdr_thum_win=plain ClientModeration/img_mdr_thum_android=plain
  ClientModeration/img_mdr_thum_ios=plain ClientModeration/img_mdr_thum_mac=plain
  ClientModeration/img_mdr_thumbnail=plain
  Preference/pre_ico_gen=pref Preference/pre_ico_fav=pref Preference/pre_ico_adv=pref
  Preference/pre_ico_hotkey=pref Preference/pre_ico_help=pref
  Preference/icon=plain
  Preference/nav_btn_pre=onblue Preference/nav_btn_next=onblue Preference/nav_btn_done=onblue
  Preference/launch_pic-1=plain Preference/launch_pic-2=plain Preference/launch_pic-4=plain)

set(ui_resource_entries "")   # "<alias>|<file>" lines of the resource file
set(ui_resource_files "")

# An SVG of the tree that no theme names is an image the resource would lack.
file(GLOB_RECURSE ui_svg_sources RELATIVE ${ui_source_dir}/images ${ui_source_dir}/images/*.svg)
set(ui_named "")
foreach(entry IN LISTS ui_images)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 base)
  list(APPEND ui_named "${base}.svg")
endforeach()
list(APPEND ui_named "ClientModeration/btn_moderator_act_breathing.svg")
foreach(svg IN LISTS ui_svg_sources)
  if(NOT svg IN_LIST ui_named)
    message(FATAL_ERROR "ui.cmake: images/${svg} has no theme in ui_images")
  endif()
endforeach()

foreach(entry IN LISTS ui_images)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 base)
  list(GET pair 1 theme)
  if(NOT DEFINED ui_theme_${theme})
    message(FATAL_ERROR "ui.cmake: unknown theme ${theme} for ${base}")
  endif()
  set(svg_in ${ui_source_dir}/images/${base}.svg)
  foreach(state IN LISTS ui_theme_${theme})
    # The first field is the state's suffix (empty for the image at rest).
    string(REPLACE "|" ";" fields "${state}")
    list(GET fields 0 suffix)
    list(GET fields 1 FG)
    list(GET fields 2 BG)
    list(GET fields 3 BGO)
    list(GET fields 4 OP)
    list(GET fields 5 INV)
    set(svg_out ${ui_build_dir}/svg/${base}${suffix}.svg)
    set(png_out ${ui_resource_dir}/images/${base}${suffix}.png)
    configure_file(${svg_in} ${svg_out} @ONLY)
    add_custom_command(OUTPUT ${png_out}
      COMMAND ${UI_RSVG_CONVERT} --format=png --output=${png_out} ${svg_out}
      DEPENDS ${svg_out} VERBATIM)
    list(APPEND ui_resource_entries "images/${base}${suffix}.png|${png_out}")
    list(APPEND ui_resource_files ${png_out})
  endforeach()
endforeach()

# The breathing moderator button: twelve frames of one glow cycle, looping.
set(ui_glow 0 0.067 0.25 0.5 0.75 0.933 1 0.933 0.75 0.5 0.25 0.067)
set(ui_glow_fill 0 0.017 0.063 0.125 0.188 0.233 0.25 0.233 0.188 0.125 0.063 0.017)
set(ui_gif_frames "")
foreach(i RANGE 11)
  list(GET ui_glow ${i} GLOW)
  list(GET ui_glow_fill ${i} GLOWFILL)
  set(frame_svg ${ui_build_dir}/svg/breathing/frame${i}.svg)
  set(frame_png ${ui_build_dir}/breathing/frame${i}.png)
  configure_file(${ui_source_dir}/images/ClientModeration/btn_moderator_act_breathing.svg ${frame_svg} @ONLY)
  add_custom_command(OUTPUT ${frame_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_build_dir}/breathing
    COMMAND ${UI_RSVG_CONVERT} --format=png --output=${frame_png} ${frame_svg}
    DEPENDS ${frame_svg} VERBATIM)
  list(APPEND ui_gif_frames ${frame_png})
endforeach()
set(ui_gif ${ui_resource_dir}/images/ClientModeration/btn_moderator_act_breathing.gif)
add_custom_command(OUTPUT ${ui_gif}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_resource_dir}/images/ClientModeration
  COMMAND ${UI_IMAGEMAGICK_CONVERT} -delay 10 -loop 0 ${ui_gif_frames} ${ui_gif}
  DEPENDS ${ui_gif_frames} VERBATIM)
list(APPEND ui_resource_entries "images/ClientModeration/btn_moderator_act_breathing.gif|${ui_gif}")
list(APPEND ui_resource_files ${ui_gif})

# --- QML -------------------------------------------------------------------------
file(GLOB ui_qml_files ${ui_source_dir}/qml/*.qml)
foreach(qml IN LISTS ui_qml_files)
  get_filename_component(name ${qml} NAME)
  list(APPEND ui_resource_entries "qml/${name}|${qml}")
  list(APPEND ui_resource_files ${qml})
endforeach()

# --- Translations -------------------------------------------------------------
set(UI_LANGUAGES en de_DE es_ES fr_FR it_IT ja_JP ko_KR nl_NL pt_BR ru_RU zh_CN zh_TW)
get_target_property(ui_lrelease Qt5::lrelease IMPORTED_LOCATION)
get_target_property(ui_lupdate Qt5::lupdate IMPORTED_LOCATION)
set(ui_ts_files "")
foreach(lang IN LISTS UI_LANGUAGES)
  set(ts ${ui_source_dir}/i18n/translation_${lang}.ts)
  set(qm ${ui_resource_dir}/i18n/translation_${lang}.qm)
  list(APPEND ui_ts_files ${ts})
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_resource_dir}/i18n
    COMMAND ${ui_lrelease} -silent ${ts} -qm ${qm}
    DEPENDS ${ts} VERBATIM)
  list(APPEND ui_resource_entries "i18n/translation_${lang}.qm|${qm}")
  list(APPEND ui_resource_files ${qm})
endforeach()
# Refreshes the translation sources from the QML texts (not part of the build):
#   cmake --build --preset asan --target ui_lupdate
add_custom_target(ui_lupdate
  COMMAND ${ui_lupdate} -locations none -no-obsolete ${ui_source_dir}/qml -ts ${ui_ts_files}
  WORKING_DIRECTORY ${ui_source_dir} VERBATIM)

# --- Licence text ----------------------------------------------------------------
list(APPEND ui_resource_entries "eula/EULA.htm|${ui_source_dir}/eula/EULA.htm")
list(APPEND ui_resource_files ${ui_source_dir}/eula/EULA.htm)

# --- The resource ------------------------------------------------------------------
set(ui_qrc_text "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/desktop\">\n")
foreach(entry IN LISTS ui_resource_entries)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 alias)
  list(GET pair 1 path)
  string(APPEND ui_qrc_text "  <file alias=\"${alias}\">${path}</file>\n")
endforeach()
string(APPEND ui_qrc_text "</qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${ui_build_dir}/desktop.qrc CONTENT "${ui_qrc_text}" @ONLY)
set(ui_qrc_cpp ${ui_build_dir}/qrc_desktop.cpp)
add_custom_command(OUTPUT ${ui_qrc_cpp}
  COMMAND Qt5::rcc --name desktop --output ${ui_qrc_cpp} ${ui_build_dir}/desktop.qrc
  DEPENDS ${ui_build_dir}/desktop.qrc ${ui_resource_files}
  COMMENT "Compiling the user interface's resources" VERBATIM)
# The list of the resource's files, for the test that every image the QML
# names is there.
string(REPLACE ";" "\n" ui_resource_list "${ui_resource_entries}")
file(CONFIGURE OUTPUT ${ui_build_dir}/resource_entries.txt CONTENT "${ui_resource_list}\n" @ONLY)

# --- The items and the resource as one library --------------------------------------
lumacast_library(app_ui
  SOURCES
    ${ui_source_dir}/items/annotation.cpp ${ui_source_dir}/items/annotation.h
    ${ui_source_dir}/items/receiver_image.cpp ${ui_source_dir}/items/receiver_image.h
    ${ui_source_dir}/items/ui_resources.cpp ${ui_source_dir}/items/ui_resources.h
    ${ui_qrc_cpp}
  DEPS foundation_applog Qt5::Quick Qt5::Qml Qt5::Gui)
set_target_properties(app_ui PROPERTIES AUTOMOC ON)
# rcc's generated source trips over nothing of ours; keep our warnings off it.
set_source_files_properties(${ui_qrc_cpp} PROPERTIES SKIP_AUTOMOC ON COMPILE_OPTIONS "-w")

# --- Desktop entry and application icon ------------------------------------------------
set(OP 1)
configure_file(${ui_source_dir}/images/Preference/icon.svg ${ui_build_dir}/lumacast.svg @ONLY)
add_custom_command(OUTPUT ${ui_build_dir}/lumacast.png
  COMMAND ${UI_RSVG_CONVERT} --format=png --width=256 --height=256 --output=${ui_build_dir}/lumacast.png
          ${ui_build_dir}/lumacast.svg
  DEPENDS ${ui_build_dir}/lumacast.svg VERBATIM)
add_custom_target(app_ui_icon ALL DEPENDS ${ui_build_dir}/lumacast.png)
install(FILES ${ui_build_dir}/lumacast.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${ui_build_dir}/lumacast.png DESTINATION share/icons/hicolor/256x256/apps)

if(LUMACAST_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/ui ${PROJECT_BINARY_DIR}/tests/ui)
endif()
