#pragma once
// An output made of many files (a page with its pictures, script, style and sounds; a picture
// set; a publication) written as a whole: a stop or a failure at any point leaves every file of
// the earlier output as it was, and a finished output never shows a mix of old and new files.
//
// Every file is written under its own name into a hidden folder the set makes in the folder the
// file belongs in (so that any writer, ffmpeg included, sees the extension it needs, and the
// later rename stays within one file system). commit() puts them in place only when all are
// complete: the files whose order does not matter first, then those marked Last in the order
// they were asked for (the page that names the others). Each earlier file is kept aside until
// every file is in place; when one fails, every earlier file is put back and the files this
// run made are removed. Only the files the output holds are replaced: every other file of the
// folders stays. An earlier file that is a symbolic link, or one of several hard-linked names,
// is written as a single save writes it (FileReplacement): through the link to its target, and
// in place, so that every name of it shows the new content.
//
//     OutputSet out;
//     out.makeFolder(folder);                                  // removed again if the run fails
//     save_bitmap(picture, out.path(folder + "/001.jpg"), ...); // from any thread
//     writeWholeFile(out.path(page, OutputSet::Last), bytes);
//     out.commit();                                            // FileError: earlier output kept
//
// A set destroyed before commit() (a stop, a failure) removes what it wrote and the folders it
// made; the writers must have ended by then.

#include "file_error.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

class OutputSet
{
public:
    enum Order { AnyOrder, Last };

    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    // Makes folder with every missing parent; the folders made are removed again (when still
    // empty) if the output is discarded. FileError when one cannot be made, and before anything
    // is made when folder namesNothing (Reason::FolderNotGiven): the current folder is no
    // output's folder, and joined to a file's name an empty one would be the root. Folders and
    // file names are taken as the file system finds them (resolvedPath): "ld/../x" with ld a
    // link goes up from where the link leads.
    void makeFolder(const QString &folder);

    // Whether name, a folder or a file's own name taken from a field, a setting or a project,
    // names nothing: it is empty or holds blanks only.
    static bool namesNothing(const QString &name);
    // Whether the file name at the end of path names nothing once extension (when given, in any
    // letter case) is taken off it: "", " ", "dir/", and "dir/.gif" with ".gif", which would be
    // a hidden file or a file named by the suffixes a writer adds.
    static bool fileNamesNothing(const QString &path, const QString &extension = QString());

    // Where the file that is to be fileName is written: the same name in the set's hidden folder
    // beside it (made on first use; fileName's folder must exist, see makeFolder). Every file
    // written in that hidden folder belongs to the output, also those of a series whose names
    // were not asked for (prefix + number + extension). Safe from any thread. FileError naming
    // fileName when the hidden folder cannot be made.
    QString path(const QString &fileName, Order order = AnyOrder);

    // The text with every hidden folder's path replaced by the folder it stands for: messages of
    // the writers name the files as the user knows them.
    QString shown(const QString &text) const;
    // A writer's failure as the user reads it: the file under the name shown, the reason with
    // keptNote.
    FileError failure(const FileError &e) const;

    // Puts every file written in place (see above); afterwards the set is empty and commit()
    // may not be called again. FileError naming the file that failed and its reason (keptNote
    // adds what became of the earlier files); then every earlier file is as it was and nothing
    // of this run is left. Call only when every writer has ended.
    void commit();
    // Removes what was written and the folders the set made (when empty). Call only when every
    // writer has ended.
    void discard();

    bool committed() const { return m_committed; }
    // Nothing written or asked for yet (nor any folder made).
    bool isEmpty() const;

    // Names a file the output is to hold that is not asked for yet (a page written last): an
    // earlier file of that name counts for replacesEarlier from now on.
    void expect(const QString &fileName);
    // Whether the output replaces files that were there before it: a name asked for (path)
    // (or expected) that existed then, or a file of a series written over one of its name. Stays known after
    // a failed commit() or a discard().
    bool replacesEarlier() const;
    // A failure's reason with the note that the earlier files are unchanged: once, and only
    // when there were earlier files (replacesEarlier).
    QString keptNote(const QString &reason) const;

private:
    struct Stage {
        QString folder; // the folder the files belong in, absolute and clean
        QString hidden; // the set's folder in it
    };
    const Stage &stageLocked(const QString &folder, const QString &fileName);
    void makeFolderLocked(const QString &folder);
    void discardLocked();
    bool replacesEarlierLocked() const;

    mutable std::mutex m_mutex;
    std::vector<Stage> m_stages;
    QStringList m_last;        // final names, in the order asked
    QStringList m_madeFolders; // outermost first
    bool m_committed = false;
    bool m_earlier = false; // see replacesEarlier
};
