#pragma once

#include <QObject>
#include <QString>

class ElementList;
class ListButtons;
class ListDocument;
class ListHistory;
class QListWidget;
class QStatusBar;
class QWidget;
class ShowDocument;

// "Save list", "Load list" and "Load Image": their file dialogs and messages
// around the reading and writing that the element list does, with what is
// kept beside the list file; saving to the list's own file (Ctrl+S);
// opening a file named without a dialog (the command line, a drop, Recent
// lists); asking before work no file has is thrown away, by the actions
// that replace the list and by closing the window, whichever way it is
// closed; and offering back the work a crash left.
class FileActions : public QObject
{
    Q_OBJECT
public:
    FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListButtons &listButtons,
                ListHistory &history, ListDocument &file, ShowDocument &document, QStatusBar *statusBar);

    // "Save list" and Save As: the dialog. True when the list and what is
    // kept beside it were written.
    bool SaveList();
    // Ctrl+S: to the list's file without a dialog, or as "Save list" when
    // it has none.
    bool Save();
    void LoadList();
    void LoadImage();
    // "Import picture…": any picture, made into rows at the end of the list.
    void ImportPicture();
    // A list file or an image, as if chosen in its dialog, after asking
    // about unsaved work (`note`: what the answers do, when it needs
    // saying); a song goes to SongOpened; anything else is refused with a
    // message.
    void Open(const QString &path, const QString &note = QString());

    // True when the caller may go on: nothing unsaved (an empty list holds
    // nothing to lose), the user discarded it, or saved it successfully.
    // `note`, when given, says more about what the answers do. The unsaved
    // work stays what it is (and kept against a crash) until the caller
    // really replaces it.
    bool MayDiscard(const QString &note = QString());

    // At start: asks about the work of each window that ended without
    // saving ("Restore", "Discard", "Later"). True when work was restored.
    bool OfferRecovery();

signals:
    // A song was given to open (a drop, the command line): the list stays,
    // and the song goes beside it.
    void SongOpened(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads a recovery into the list and what is beside it.
    bool Restore(const QString &recovery, const QString &sidecar);
    // Runs a file dialog; true with the single chosen file in *file.
    // Reports a wrong number of files itself. Saving, it offers
    // SuggestedSavePath.
    bool RunFileDialog(bool save, const QString &filter, const QString &failTitle, const QString &failText,
                       QString *file);
    // Where Save As proposes to save: the list's own file; without one, a
    // file named after the first row in the dialogs' folder; empty when
    // there is no row to name it by.
    QString SuggestedSavePath() const;
    bool SaveTo(const QString &path);
    // The file is read and the list replaced, or the user told why not.
    bool ReadList(const QString &path);
    bool ReadImage(const QString &path);

    QWidget *m_window;
    QListWidget *m_list;
    ElementList &m_elements;
    ListButtons &m_listButtons;
    ListHistory &m_history;
    ListDocument &m_file;
    ShowDocument &m_doc;
    QStatusBar *m_statusBar;
};
