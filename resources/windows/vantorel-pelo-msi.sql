# Rows scripts/package-msi.sh adds to the package wixl makes from
# vantorel-pelo.wxs, for what wixl 0.101 cannot say in that source. One
# statement a line (msibuild -q); lines starting with "#" are comments;
# @VERSION@ stands for the package's version.
#
# The web engine's runtime must be there unless the install is being
# removed or repaired (Installed) or SKIPWEBVIEW2CHECK=1 is given: the
# runtime check (runtime_check.js) found it.
INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES ('Installed OR SKIPWEBVIEW2CHECK="1" OR WV2_INSTALLED="1"', 'Vantorel Pelo needs the Microsoft Edge WebView2 Runtime, which is not installed. Install it from https://developer.microsoft.com/en-us/microsoft-edge/webview2/ first, or give SKIPWEBVIEW2CHECK=1 to install without this check.')
# A rebuild of the installed version replaces it too (its upper bound
# inclusive: 513 = migrate features + version maximum inclusive), so the
# same version never shows up twice in the list. Attributes is part of the
# table's key, hence a new row for the one <MajorUpgrade> made.
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{731135EA-D81B-4874-96D6-53937238622C}', '@VERSION@', 513, 'WIX_UPGRADE_DETECTED')
# The installed version is removed before this one is installed (right after
# InstallValidate), whatever place wixl gave the action: removed after the
# new one is registered, Wine's msiexec drops the UpgradeCode's registration
# with the old product, and a later older package is no longer refused.
UPDATE `InstallExecuteSequence` SET `Sequence` = 1401 WHERE `Action` = 'RemoveExistingProducts'
