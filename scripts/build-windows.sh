#!/usr/bin/env bash
# Cross-builds the suite for 64-bit Windows into build-windows/ (or the folder given), installing what
# is missing first, and packs the eight programs with README.txt and LICENSE.txt into a zip and an
# installer (MSI) there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_dependencies.sh windows
build=${1:-build-windows}
shift || true
# The compilers are chosen when the folder is first configured, and kept.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake")
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" "$@" >/dev/null
ninja -C "$build"
programs=(exitset dayclock timegate chapdir vidkind revlines flagmod ebctext)
name=$(sed -n 's/^project(\([A-Za-z0-9_-]*\).*/\1/p' CMakeLists.txt)
version=$(sed -n 's/^project([A-Za-z0-9_-]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Windows text files end their lines in CR LF.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf packaging/windows/README.txt "$build/README.txt"
crlf LICENSE "$build/LICENSE.txt"
documents=(README.txt LICENSE.txt)

archive="$build/$name-windows-x86_64.zip"
rm -f "$archive"
(cd "$build" && zip -q -X "${archive##*/}" "${programs[@]/%/.exe}" "${documents[@]}")
echo "$archive"

# The installer: wixl makes the package from its description, with the files taken from the build
# folder. wixl knows no Environment element, so the PATH entry goes in with msibuild: the system
# PATH gets the folder in front on installing (its programs' names are no Windows command's), and
# loses it on removing, as the Environment table's "=-*" says.
installer="$build/$name-windows-x86_64.msi"
rm -f "$installer"
(cd "$build" && wixl -a x64 -D Version="$version" -o "${installer##*/}" "$OLDPWD/packaging/windows/$name.wxs")
msibuild "$installer" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'Programs')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
echo "$installer"
