# The packages for macOS (a disk image holding the editor's application bundle, CPack's
# DragNDrop) and Windows (an NSIS installer), included by Packaging.cmake in place of the
# Debian package. The macOS one has not been built yet: it is written to CMake's and Qt's
# documentation and waits for a first build on a Mac. The Windows one is cross-built on Linux
# and tried under Wine by scripts/package-windows.sh:
#
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
#   cmake --build build --config Release
#   cd build && cpack -C Release

set(VADRELON_APP_ID com.nerov.VadrelonEditor)

set_target_properties(vadrelon-editor PROPERTIES
  OUTPUT_NAME "Vadrelon Editor"
  MACOSX_BUNDLE TRUE
  MACOSX_BUNDLE_BUNDLE_NAME "Vadrelon Editor"
  MACOSX_BUNDLE_GUI_IDENTIFIER ${VADRELON_APP_ID}
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  # A window program on Windows, without a console beside it.
  WIN32_EXECUTABLE TRUE)

if(APPLE)
  # Qt's libraries and plugins (the Serial Port module among them) into the bundle, by
  # macdeployqt.
  qt_generate_deploy_app_script(TARGET vadrelon-editor
    FILENAME_VARIABLE deploy_editor
    NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${deploy_editor})
else()
  # Windows has no package manager to bring Qt and the compiler's run-time along, so every DLL
  # the programs and Qt's plugins load is installed beside them. CMake finds them by reading
  # the import tables (src/CMakeLists.txt puts the programs in the set), which works the same
  # on a Linux host that cross-builds, where windeployqt cannot run.
  get_target_property(qt_core_dll Qt6::Core LOCATION)
  get_filename_component(qt_bin_dir ${qt_core_dll} DIRECTORY)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(gcc_dll_dir "${libgcc}" DIRECTORY)
  get_filename_component(compiler_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
  # libstdc++-6 and libgcc_s_seh-1 live beside libgcc, libwinpthread-1 in the target's own
  # root when cross-building (/usr/x86_64-w64-mingw32/lib), beside the compiler in MSYS2.
  set(dll_dirs ${qt_bin_dir} ${gcc_dll_dir})
  foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND dll_dirs ${root}/lib ${root}/bin)
  endforeach()
  list(APPEND dll_dirs ${compiler_dir})
  list(REMOVE_DUPLICATES dll_dirs)

  # The system's own DLLs come with Windows. CMake looks in Windows' system folder itself when
  # it runs there; a Linux host has Wine's builds of the same DLLs, which serve to tell them
  # apart from the ones that are missing.
  set(system_dll_regexes [[.*[/\][Ss][Yy][Ss][Tt][Ee][Mm]32[/\].*]])
  if(NOT CMAKE_HOST_WIN32)
    find_path(VADRELON_WINE_DLL_DIR kernel32.dll
      PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
            /usr/lib64/wine/x86_64-windows /opt/wine-stable/lib/wine/x86_64-windows
      DOC "Wine's 64-bit Windows DLLs, which stand for the system's own when cross-building"
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(VADRELON_WINE_DLL_DIR)
      list(APPEND dll_dirs ${VADRELON_WINE_DLL_DIR})
      string(REGEX REPLACE [[([][+.*()^$?|\])]] [[\\\1]] wine_dir_regex ${VADRELON_WINE_DLL_DIR})
      list(APPEND system_dll_regexes "^${wine_dir_regex}/")
    else()
      message(WARNING "No Wine (wine64) found: the install step cannot tell the system's DLLs "
        "from missing ones, and stops at them")
    endif()

    # CMake looks a DLL up by its name in lower case, which a case-sensitive file system does
    # not find as Qt6Core.dll: links in lower case lead it to the real files. They are
    # installed as links beside the real files, and removed again below.
    set(dll_name_links ${CMAKE_BINARY_DIR}/dll-names)
    file(REMOVE_RECURSE ${dll_name_links})
    file(MAKE_DIRECTORY ${dll_name_links})
    foreach(dir IN LISTS dll_dirs)
      file(GLOB dlls ${dir}/*.dll)
      foreach(dll IN LISTS dlls)
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} lower)
        if(NOT name STREQUAL lower AND NOT EXISTS ${dll_name_links}/${lower})
          file(CREATE_LINK ${dll} ${dll_name_links}/${lower} SYMBOLIC)
        endif()
      endforeach()
    endforeach()
    list(PREPEND dll_dirs ${dll_name_links})
  endif()

  # The plugins Qt loads by name at run time, in the folders it looks for them in beside the
  # program (no qt.conf needed): the window system (offscreen and minimal for tests and
  # machines without a desktop), Windows' own look, and Schannel for the update check's https.
  # A Qt built without one of them makes an installer without it, and says so here.
  foreach(plugin IN ITEMS QWindowsIntegrationPlugin QOffscreenIntegrationPlugin
                          QMinimalIntegrationPlugin QWindowsVistaStylePlugin QSchannelBackendPlugin)
    if(NOT TARGET Qt6::${plugin})
      message(WARNING "This Qt has no ${plugin}: the installer goes without it")
      continue()
    endif()
    get_target_property(plugin_type Qt6::${plugin} QT_PLUGIN_TYPE)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin}
      RUNTIME_DEPENDENCY_SET vadrelon_runtime
      LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/${plugin_type})
  endforeach()

  # Left alone, CMake would read the import tables with the host's own format (ELF on Linux).
  find_program(CMAKE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)
  install(CODE "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")")
  install(RUNTIME_DEPENDENCY_SET vadrelon_runtime
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    # API sets are names Windows resolves to its own DLLs; there is no file of that name.
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES ${system_dll_regexes}
    DIRECTORIES ${dll_dirs})
  # CMake installs each lower-case link beside the file it leads to: the links go again. And
  # stripping (cpack, cmake --install --strip) covers the bundled DLLs as it does the programs:
  # MinGW's libstdc++ alone carries 20 MB of debugging information.
  install(CODE "
    file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*.dll\")
    foreach(dll IN LISTS dlls)
      if(IS_SYMLINK \"\${dll}\")
        file(REMOVE \"\${dll}\")
      elseif(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()")
endif()

set(CPACK_PACKAGE_NAME "Vadrelon Editor")
set(CPACK_PACKAGE_VENDOR NEROV)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the Vadrelon MK3 octave-down effects pedal")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Vadrelon Editor")
set(CPACK_STRIP_FILES ON)

if(APPLE)
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_DMG_VOLUME_NAME "Vadrelon Editor")
  set(CPACK_DMG_FORMAT UDZO)
else()
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_FILE_NAME "VadrelonEditor-${PROJECT_VERSION}-win64")
  # A 64-bit installer, like the programs: it installs them under Program Files rather than
  # Program Files (x86), registers them in the 64-bit registry, and runs where Wine has no 32-bit
  # half. The files it installs get the time of their installation rather than of the build,
  # which would make every installer differ.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode\nSetDateSave off")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  # Without a version in it, the key under which the editor is registered is the same for
  # every release, so that an installer finds and removes the one before it.
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Vadrelon Editor")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # No licence has been published to agree to (packaging/copyright.in).
  set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
  # The editor in the Start menu, under the name a player looks for.
  set(CPACK_PACKAGE_EXECUTABLES "Vadrelon Editor;Vadrelon Editor")
  set(CPACK_NSIS_DISPLAY_NAME "Vadrelon Editor")
  set(CPACK_NSIS_PACKAGE_NAME "Vadrelon Editor")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\Vadrelon Editor.exe")
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  set(CPACK_NSIS_CONTACT "vadrelon-editor@nerov.com")
endif()
include(CPack)
