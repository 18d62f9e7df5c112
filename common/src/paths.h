#pragma once
// Path and text helpers shared by every program of the suite.
//
// Paths use "/" as the folder separator; a path is absolute when it starts with "/".
// Only get_file_name also accepts "\". Comparisons are exact and case-sensitive.
// All functions take their arguments by value, keep no state and are re-entrant.

#include <QString>
#include <QStringList>

// Text before the last "/" (without it); a path without "/" is returned whole.
// "/a/b.jpg" -> "/a", "/a" -> "".
QString get_dir_name(QString path);
// Text after the last "/" or "\", whichever comes last; the whole path when it has neither.
QString get_file_name(QString path);
// Text before the last dot anywhere in the path; empty when there is no dot.
QString without_extension(QString path);
// Text from the last dot anywhere in the path to the end, dot included, case kept;
// empty when there is no dot.
QString get_extension(QString path);
// path with a "/" appended unless it already ends with one; "" gives "/".
QString addLastSlash(QString path);
// The rest of path after addLastSlash(base) when path starts with exactly that, else path.
QString getRelativePath(QString path, QString base);
// path when it is absolute, else addLastSlash(base) + path.
QString getFullPath(QString path, QString base);
// One spelling of the place a path names, whether or not it exists yet, found as the file
// system finds it: every existing part is followed (a link to where it leads) before a ".."
// after it is applied, so "ld/../p.png" with ld a link to sub/deep names sub/p.png. The parts
// not made yet are appended as written, "." and ".." among them taken out. Relative paths
// start at the current folder.
// "ld/new/p.png" with ld a link to d and d/new not made yet -> "/.../d/new/p.png".
QString resolvedPath(QString path);
// The folder that holds the file path names, resolved as resolvedPath resolves it; the file's
// own name stays out of it, so a link's folder is where the link stands. "ld/../p.png" with ld
// a link to sub/deep -> "/.../sub".
QString resolvedFolderOf(QString path);
// The folder that holds the file path names, spelt as path spells it (links and ".." kept), for
// names shown to the user or stored; opening it reaches the folder resolvedFolderOf names.
// "ld/../p.png" -> "ld/..", "/p.png" -> "/", "p.png" -> ".".
QString givenFolderOf(QString path);
// Appends dir + "/" + name for every plain file of dir matching mask (hidden entries, whose
// names start with ".", and special files left out), in name order. With recursive, then
// walks the subfolders depth first (a folder's files come before its subfolders' entries),
// appending each subfolder itself first when addDirs is set. Symbolic links to folders are
// not followed. out is never cleared; a missing folder adds nothing. The mask "*.*" means
// every name; masks match without regard to letter case.
void GetFilesFromDirectory(QString dir, QString mask, bool recursive, bool addDirs, QStringList *out);

// Field number index (0-based) of text split by delim; "" when there are fewer fields,
// when index is negative or text is empty. Empty fields count.
QString getFieldFromString(int index, QString text, QString delim);
// text with every occurrence of what replaced by with, left to right, without overlaps;
// the inserted text is not searched again; an empty what leaves text unchanged.
QString str_replace(QString what, QString with, QString text);
// Clears list and fills it with the pieces of text between occurrences of delim, empty
// pieces included; returns the number of entries. An empty delim gives text as the only entry.
int explode(QString delim, QString text, QStringList *list);
// Decimal digits with a blank before every group of three from the right: 1234567 -> "1 234 567".
QString NiceNumberView(qint64 n);
// "H:MM:SS (N sec)" with N written by NiceNumberView: 3723 -> "1:02:03 (3 723 sec)".
QString GetTimeForMovie(int seconds);
