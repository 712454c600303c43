#!/usr/bin/env bash
# Makes the Windows installer (MSI) of the programs in a build folder: windows-installer.sh BUILD
# VERSION OUTPUT. wixl makes the package from its description, with the files taken from the build
# folder; msibuild then adds what wixl cannot say:
# - the PATH entry: wixl knows no Environment element, so the system PATH gets the folder in front on
#   installing (its programs' names are no Windows command's), and loses it on removing, as the
#   Environment table's "=-*" says;
# - a major upgrade that also takes a rebuild of the same version: wixl's MajorUpgrade removes older
#   versions only, so its row is made inclusive of this one. Every build has a product code of its
#   own and the one upgrade code, so installing any build removes the one installed before it, and a
#   newer one installed refuses an older with DowngradeErrorMessage.
set -euo pipefail
build=$1 version=$2 output=$3
source=$(cd "$(dirname "$0")/.." && pwd)/packaging/windows/dosutils.wxs
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$source")
rm -f "$output"
output=$(realpath -m "$output")
(cd "$build" && wixl -a x64 -D Version="$version" -o "$output" "$source")
msibuild "$output" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{$upgrade_code}', '$version', 513, 'WIX_UPGRADE_DETECTED')" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'Programs')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
