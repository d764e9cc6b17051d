# SPDX-License-Identifier: GPL-3.0-or-later
# Run as a script (cmake -P) before the tests: every test's home empty, with a runtime
# folder of mode 0700 as the desktop's own would be.
if(NOT ROOT OR NOT NAMES)
    message(FATAL_ERROR "ROOT and NAMES are required")
endif()
file(REMOVE_RECURSE ${ROOT})
string(REPLACE "," ";" names "${NAMES}")
foreach(name ${names})
    file(MAKE_DIRECTORY ${ROOT}/${name}/run)
    file(CHMOD ${ROOT}/${name} ${ROOT}/${name}/run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
