#!/bin/sh
# Checks a Windows VST 3 module's import and export tables.
# Usage: check-module-tables.sh <objdump> <module.vst3>
#
# Imports: only DLLs that every 64-bit Windows has. A module that needs the MinGW runtime
# DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) loads on the build machine and fails
# on every host that lacks them.
# Exports: exactly the VST 3 module entry points; anything more leaks our symbols to hosts.
set -eu
objdump=$1
module=$2

if [ ! -f "$module" ]; then
    echo "module not found: $module" >&2
    exit 1
fi
table=$("$objdump" -p "$module")

imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | sort -u)
exports=$(printf '%s\n' "$table" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^[[:space:]]*$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' |
    sort)

echo "imports:" $imports
echo "exports:" $exports

status=0
for dll in $imports; do
    case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | user32.dll | gdi32.dll | gdiplus.dll | advapi32.dll | shell32.dll | \
            ole32.dll | opengl32.dll | bcrypt.dll | msvcrt.dll | ucrtbase.dll | \
            api-ms-win-crt-*.dll) ;;
        *)
            echo "import of a DLL that Windows does not ship: $dll" >&2
            status=1
            ;;
    esac
done
if [ -z "$imports" ]; then
    echo "no import table found (is this a PE module?)" >&2
    status=1
fi

expected=$(printf '%s\n' DllMain ExitDll GetPluginFactory InitDll)
if [ "$exports" != "$expected" ]; then
    echo "exports differ from DllMain ExitDll GetPluginFactory InitDll:" $exports >&2
    status=1
fi
exit $status
