#pragma once
// Where the programs find their files on this system: the program folder, the per-user
// temporary folder, the settings file and the maker's site.

#include <QString>

// The folder of the running executable; templates, styles, sounds and help lie beside it.
QString programFolder();

// The folder temporary folders are made in: TMPDIR when it names an absolute, writable folder,
// else /tmp, else the user's cache folder (~/.cache, created when missing). Never the root
// and never a relative path: "" when none of them can be used.
QString userTempBase();

// The per-user folder userTempBase()/<name>-<uid>, created with mode 0700 when missing.
// Returns "" (and the caller must not use the temporary folder) when there is no base, or
// unless the path is a real folder, not a symbolic link, owned by the current user and with
// mode 0700, so that no other user can plant or read files in it.
QString userTempFolder(const QString &name);

// Base address of the maker's site: the environment variable ZIRN_SITE, or
// "https://zirn.example"; never ends with "/".
QString siteUrl();

// Where a program keeps its settings file: programFolder()/fileName while the program
// folder is writable, otherwise the program's per-user configuration folder (created when
// missing)/fileName.
QString settingsFilePath(const QString &fileName);
