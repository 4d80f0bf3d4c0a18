# The Windows installer and the portable ZIP, made from the programs of a Windows build by every
# build (so a broken installer fails the build and CI) and by scripts/package.sh:
#   kavor-updater-VERSION-setup.exe    NSIS (Debian's makensis), packaging/windows/kavor-updater.nsi
#   kavor-updater-VERSION-windows-x64.zip   the same files under kavor-updater/, for a folder of
#                                      one's own without installing
# Both take the files of one payload directory: the programs stripped, as the Debian package
# ships them, config.ini.example with Windows line ends, and the empty archive directory basa.

find_program(KAVOR_MAKENSIS makensis REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KAVOR_WINDOWS_ICON "" CACHE FILEPATH "The installer's icon (.ico); empty: NSIS's own")

set(kavor_windows_packaging "${PROJECT_SOURCE_DIR}/packaging/windows")
set(KAVOR_WINDOWS_PAYLOAD "${PROJECT_BINARY_DIR}/windows-package/payload")
set(KAVOR_WINDOWS_INSTALLER "${PROJECT_BINARY_DIR}/kavor-updater-${PROJECT_VERSION}-setup.exe")
set(KAVOR_WINDOWS_ZIP "${PROJECT_BINARY_DIR}/kavor-updater-${PROJECT_VERSION}-windows-x64.zip")

set(kavor_payload_files)
foreach(program kavor-updater:kavor-updater.exe kavor-updater-console:kavor-updater.com
                kavor-unzip:kavor-unzip.exe kavor-get:kavor-get.exe)
    string(REPLACE ":" ";" program "${program}")
    list(GET program 0 target)
    list(GET program 1 name)
    add_custom_command(OUTPUT "${KAVOR_WINDOWS_PAYLOAD}/${name}"
        COMMAND "${CMAKE_STRIP}" -o "${KAVOR_WINDOWS_PAYLOAD}/${name}" "$<TARGET_FILE:${target}>"
        DEPENDS ${target}
        COMMENT "Stripping ${name} for the Windows packages"
        VERBATIM)
    list(APPEND kavor_payload_files "${KAVOR_WINDOWS_PAYLOAD}/${name}")
endforeach()
configure_file("${kavor_windows_packaging}/config.ini.example"
    "${KAVOR_WINDOWS_PAYLOAD}/config.ini.example" @ONLY NEWLINE_STYLE CRLF)
list(APPEND kavor_payload_files "${KAVOR_WINDOWS_PAYLOAD}/config.ini.example")
file(MAKE_DIRECTORY "${KAVOR_WINDOWS_PAYLOAD}/basa")

set(kavor_nsis_icon)
if(KAVOR_WINDOWS_ICON)
    set(kavor_nsis_icon "-DICON=${KAVOR_WINDOWS_ICON}")
endif()
add_custom_command(OUTPUT "${KAVOR_WINDOWS_INSTALLER}"
    # Warnings as errors, as for the code.
    COMMAND "${KAVOR_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
        "-DVERSION=${PROJECT_VERSION}"
        "-DPAYLOAD=${KAVOR_WINDOWS_PAYLOAD}"
        "-DTASK_TEMPLATE=${kavor_windows_packaging}/kavor-updater-task.xml.in"
        "-DOUTFILE=${KAVOR_WINDOWS_INSTALLER}"
        ${kavor_nsis_icon}
        "${kavor_windows_packaging}/kavor-updater.nsi"
    DEPENDS ${kavor_payload_files} "${kavor_windows_packaging}/kavor-updater.nsi"
        "${kavor_windows_packaging}/kavor-updater-task.xml.in" ${KAVOR_WINDOWS_ICON}
    COMMENT "Making the Windows installer"
    VERBATIM)
add_custom_command(OUTPUT "${KAVOR_WINDOWS_ZIP}"
    COMMAND "${Python3_EXECUTABLE}" "${kavor_windows_packaging}/portable_zip.py"
        "${KAVOR_WINDOWS_PAYLOAD}" "${KAVOR_WINDOWS_ZIP}" kavor-updater
    DEPENDS ${kavor_payload_files} "${kavor_windows_packaging}/portable_zip.py"
    COMMENT "Making the portable ZIP"
    VERBATIM)
add_custom_target(kavor_windows_packages ALL
    DEPENDS "${KAVOR_WINDOWS_INSTALLER}" "${KAVOR_WINDOWS_ZIP}")
