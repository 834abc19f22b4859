#include "MainApp.h"

#include "CachedBackdrop.h"
#include "PortToolTips.h"
#include "editor/DrawScene.h"
#include "editor/Preview.h"
#include "elements/ElementRowDelegate.h"
#include "elements/ImageImport.h"
#include "elements/LaserListFile.h"
#include "projector/LinkCapacity.h"
#include "projector/Protocol.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QTime>

#include <algorithm>
#include <chrono>

MainApp::MainApp(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_unsaved(this, [this] { return SaveList(); }, [this] { return List->count() == 0; })
{
    setupUi(this);
    m_drawScene = new DrawScene(0, 0, 800, 8);
    m_previewItem = nullptr;
    m_previewImage = new QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    LaserLine->setScene(m_drawScene);
    LaserLine->show();
    m_previewImage->fill(0xFFFFFF);
    UpdatePreviewItem();
    connect(&m_pictureTimer, &QTimer::timeout, this, &MainApp::OnTimerPicture);
    connect(&m_showTimer, &QTimer::timeout, this, &MainApp::OnTimerShowList);
    // Frames must be paced to the millisecond, not within the coarse 5 %.
    // Each step arms the next for its own due time (see ShowSchedule).
    m_showTimer.setTimerType(Qt::PreciseTimer);
    m_showTimer.setSingleShot(true);
    m_pictureTimer.setInterval(10);
    m_pictureTimer.start();
    m_drawScene->SetEditTool(Toggle);
    List->setItemDelegate(new ElementRowDelegate(List, &m_elements));
    // Every row is one line of name over its miniature, so all rows are the
    // same height; saying so spares the list a size question per row, which
    // was most of what loading 100,000 rows cost.
    List->setUniformItemSizes(true);

    // Every edit of a line is unsaved work, and shows in its row at once.
    m_drawScene->SetEditListener([this] {
        m_unsaved.MarkChanged();
        RepaintRow(m_sceneElement);
    });
    // Renames (and any other change of a row's data) are unsaved work too.
    connect(List, &QListWidget::itemChanged, this, [this] { m_unsaved.MarkChanged(); });
    // A click on the row that is already current is no row change, yet the
    // strip must edit what is highlighted (after a show moved it elsewhere).
    connect(List, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { PointSceneAt(m_elements.Find(item)); });
    SetUpKeyboard();
    // A show changes this label at every step; its group box need not
    // repaint behind it each time.
    new CachedBackdrop(LabelCurrent);
    new PortToolTips(ComboPort, m_ports);
    // Picking another port ends any wait for a lost one to come back.
    connect(ComboPort, &QComboBox::currentIndexChanged, this, [this] { m_linkWatch.Cancel(); });
}

void MainApp::SetUpKeyboard()
{
    // The strip is drawn with the keys too: its frame shows when it has them.
    LaserLine->setStyleSheet(QStringLiteral("QGraphicsView { border: 1px solid palette(mid); }"
                                            "QGraphicsView:focus { border: 1px solid palette(highlight); }"));
    auto press = [this](const QKeySequence &keys, QAbstractButton *button, QWidget *scope = nullptr) {
        auto *shortcut = new QShortcut(keys, scope ? scope : this);
        if (scope)
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    };
    press(QKeySequence(Qt::CTRL | Qt::Key_S), ButtonSaveList);
    press(QKeySequence(Qt::CTRL | Qt::Key_O), ButtonLoadList);
    press(QKeySequence(Qt::CTRL | Qt::Key_Z), ButtonUndo);
    press(QKeySequence(Qt::Key_Delete), ButtonDelete, List);
    actionBeenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto *rename = new QShortcut(QKeySequence(Qt::Key_F2), List);
    rename->setContext(Qt::WidgetWithChildrenShortcut);
    connect(rename, &QShortcut::activated, this, [this] {
        if (QListWidgetItem *item = List->currentItem())
            List->editItem(item);   // only rows whose names may be edited open
    });
    connect(EditCount, &QLineEdit::returnPressed, ButtonNew, &QAbstractButton::click);
    connect(EditFPS, &QLineEdit::returnPressed, ButtonShowList, &QAbstractButton::click);
}

MainApp::~MainApp()
{
    m_serialPort.Close();
    m_showTimer.stop();
    PointSceneAt(nullptr);
    m_elements.Clear();
    m_pictureTimer.stop();
    delete m_drawScene;   // takes the preview item with it
    delete m_previewImage;
}

void MainApp::SetDeviceRoots(const QString &devRoot, const QString &sysRoot)
{
    m_ports.SetRoots(devRoot, sysRoot);
}

void MainApp::ShowMessage(const QString &title, const QString &text)
{
    QMessageBox::information(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainApp::OnMenuUeber()
{
    ShowMessage(QStringLiteral("Über"),
                QStringLiteral("Lumiplex\r\n\r\n"
                               "Mit diesem Programm steuere ich meinen kleinen, selbst gebauten Laserprojektor."));
}

// ---- Preview ---------------------------------------------------------------

void MainApp::DrawPreviewCell(int cell, unsigned char value)
{
    ::DrawPreviewCell(*m_previewImage, cell, value);
}

void MainApp::UpdatePreviewItem()
{
    if (m_previewItem) {
        m_drawScene->removeItem(m_previewItem);
        delete m_previewItem;
    }
    m_previewPixmap = QPixmap::fromImage(*m_previewImage);
    m_previewItem = m_drawScene->addPixmap(m_previewPixmap);
}

void MainApp::OnTimerPicture()
{
    const LinePattern *pattern = m_drawScene->Pattern();
    const LinePattern cells = pattern ? *pattern : LinePattern{};
    // Repainting a line that has not changed costs a repaint the user cannot
    // see, every 10 ms; any change, made anywhere, still shows at this tick.
    if (cells != m_previewCells) {
        for (int cell = 0; cell < kCellCount; ++cell)
            DrawPreviewCell(cell, cells[cell]);
        UpdatePreviewItem();
        m_previewCells = cells;
    }
    // The projector hears from us on every tick while connected.
    if (m_serialPort.IsOpen()) {
        m_serialPort.Write(TickMessage.data(), static_cast<int>(TickMessage.size()));
        CheckLinkLoss();
    }
}

// ---- Editing the current line ---------------------------------------------

void MainApp::OnButtonClear() { m_drawScene->ClearPattern(); }
void MainApp::OnButtonFill() { m_drawScene->FillPattern(); }
void MainApp::OnButtonUndo() { m_drawScene->Undo(); }
void MainApp::OnEditToolToggle() { m_drawScene->SetEditTool(Toggle); }
void MainApp::OnEditToolOn() { m_drawScene->SetEditTool(On); }
void MainApp::OnEditToolOff() { m_drawScene->SetEditTool(Off); }

// ---- Element list ------------------------------------------------------------

void MainApp::PointSceneAt(Element *element)
{
    m_sceneElement = element;
    m_drawScene->SetPattern(element ? element->pattern.get() : nullptr);
}

void MainApp::PointSceneAtCurrentRow()
{
    PointSceneAt(m_elements.Find(List->currentItem()));
}

void MainApp::RepaintRow(const Element *element)
{
    if (element)
        List->viewport()->update(List->visualItemRect(element->item));
}

void MainApp::OnSortedChanged(int Status)
{
    List->setSortingEnabled(Status == Qt::Checked);
}

void MainApp::OnButtonNew()
{
    for (int i = 0; i < m_newCount; ++i) {
        Element *element = m_elements.Append(CreateElement());
        element->item->setText(QStringLiteral("Element") + QString::number(m_nameCounter));
        ++m_nameCounter;
        List->insertItem(List->count(), element->item);
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
    }
    if (m_newCount > 0)
        m_unsaved.MarkChanged();
    // The highlight shows what the strip edits: the last element made.
    Element *last = m_elements.Last();
    PointSceneAt(last);
    if (last)
        List->setCurrentItem(last->item);
}

void MainApp::OnButtonDelete()
{
    const QList<QListWidgetItem *> selected = List->selectedItems();
    // No pattern may be pointed at while it is freed; and the row changes that
    // deleting items sets off must only find elements that stay.
    PointSceneAt(nullptr);
    if (m_elements.RemoveItems(std::vector<QListWidgetItem *>(selected.begin(), selected.end())) > 0)
        m_unsaved.MarkChanged();
    // Bottom row first: each removal then moves no rows below it.
    std::vector<std::pair<int, QListWidgetItem *>> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (QListWidgetItem *item : selected)
        rows.emplace_back(List->row(item), item);
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &row : rows) {
        List->removeItemWidget(row.second);
        delete row.second;
    }
    // Qt made a neighbour current; no row is, so that a click on any row
    // points the strip at it.
    List->setCurrentRow(-1);
    PointSceneAt(nullptr);
}

void MainApp::OnButtonClearList()
{
    if (!m_unsaved.MayDiscard())
        return;
    PointSceneAt(nullptr);
    if (List->count() > 0)
        m_unsaved.MarkChanged();
    List->clear();
    m_elements.Clear();
    m_nameCounter = 0;
}

void MainApp::OnListRowChanged(int Row)
{
    QListWidgetItem *item = List->item(Row);
    if (Element *element = m_elements.Find(item)) {
        PointSceneAt(element);
        // The list makes its first row current without highlighting it when
        // it takes the focus; the highlight must show what the strip edits.
        if (!item->isSelected())
            item->setSelected(true);
    }
}

void MainApp::OnCountChanged(QString Value)
{
    bool ok = false;
    const int count = Value.toInt(&ok, 10);
    if (ok)
        m_newCount = count;
}

// A named element at the end of `elements`, its item in no list yet.
static void AddElement(ElementList &elements, QString name, const LinePattern &cells, bool editable)
{
    Element *element = elements.Append(CreateElement());
    *element->pattern = cells;
    element->item->setText(std::move(name));
    if (editable)
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
}

void MainApp::DropList()
{
    PointSceneAt(nullptr);
    List->clear();
    m_elements.Clear();
}

void MainApp::ShowElements()
{
    for (std::size_t i = 0; i < m_elements.Size(); ++i)
        List->insertItem(List->count(), m_elements.At(i)->item);
    List->setCurrentRow(-1);
}

// ---- Files -------------------------------------------------------------------

bool MainApp::RunFileDialog(bool save, const QString &filter, const QString &failTitle,
                            const QString &failText, QString *file)
{
    QFileDialog dialog(this, QString(), QString(), QString());
    if (save) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ll"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setNameFilter(filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.size() != 1) {
        ShowMessage(failTitle, failText);
        return false;
    }
    *file = files.first();
    return true;
}

static const char kWrongCountSave[] =
    "Saving the file failed because you selected the wrong number of files!\r\nPlease select only one file.";
static const char kWrongCountOpen[] =
    "Opening the file failed because you selected the wrong number of files!\r\nPlease select only one file.";

// Qt's buffered file writes can lose a short write (a full disk, a file size
// limit) and still let QSaveFile commit the cut file. Writing unbuffered and
// checking every write is what tells us the file is whole.
static bool WriteWhole(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void MainApp::OnButtonSaveList()
{
    SaveList();
}

bool MainApp::SaveList()
{
    const QString failTitle = QStringLiteral("Saving file failed!");
    QString path;
    if (!RunFileDialog(true, tr("Laser List (*.ll);;All files (*.*)"), failTitle,
                       QString::fromLatin1(kWrongCountSave), &path))
        return false;
    QByteArray bytes;
    int saved = 0;
    for (int row = 0; row < List->count(); ++row) {
        QListWidgetItem *item = List->item(row);
        if (const Element *element = m_elements.Find(item)) {
            AppendLaserListLine(bytes, item->text(), *element->pattern);
            ++saved;
        }
    }
    // Written beside the old file and swapped in only when complete, so a
    // failed save never costs the user the file they had.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ShowMessage(failTitle, QStringLiteral("Could not open file!"));
        return false;
    }
    // Not committed, the partial copy is discarded with `file`.
    if (!WriteWhole(file, bytes) || !file.commit()) {
        ShowMessage(failTitle, QStringLiteral("Could not write file!"));
        return false;
    }
    m_unsaved.MarkSaved();
    statusBar()->showMessage(QStringLiteral("Saved %1 %2 to %3")
                                 .arg(saved)
                                 .arg(saved == 1 ? QStringLiteral("element") : QStringLiteral("elements"),
                                      QFileInfo(path).fileName()));
    return true;
}

void MainApp::OnButtonLoadList()
{
    if (!m_unsaved.MayDiscard())
        return;
    const QString failTitle = QStringLiteral("Opening file failed!");
    QString path;
    if (!RunFileDialog(false, tr("Laser List (*.ll);;All files (*.*)"), failTitle,
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(failTitle, QStringLiteral("Could not open file!"));
        return;
    }
    // A piece at a time, straight into new elements: a large file is never
    // held whole, nor its lines twice. The list the user has is replaced only
    // once the whole file has read well.
    ElementList loaded;
    loaded.Reserve(static_cast<std::size_t>(file.size() / (2 * kCellCount + 12) + 1));
    LaserListReader reader([&loaded](QString name, const LinePattern &cells) {
        AddElement(loaded, std::move(name), cells, true);
    });
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = file.read(piece.data(), piece.size())) > 0) {
        if (!reader.Feed(piece.constData(), static_cast<std::size_t>(n)))
            break;
    }
    file.close();
    const ListParseResult parsed = reader.Finish();
    // A file that stops reading half-way is not a shorter list.
    if (n < 0 || parsed.error != ListReadError::None) {
        for (std::size_t i = 0; i < loaded.Size(); ++i)
            delete loaded.At(i)->item;   // never shown: the list does not own them
        loaded.Clear();
        if (n < 0)
            ShowMessage(failTitle, QStringLiteral("Could not open file!"));
        else
            ShowMessage(QStringLiteral("Read error!"), ListReadErrorText(parsed));
        return;
    }
    DropList();
    m_elements = std::move(loaded);
    ShowElements();
    m_unsaved.MarkSaved();
}

void MainApp::OnButtonLoadImage()
{
    if (!m_unsaved.MayDiscard())
        return;
    const QString failTitle = QStringLiteral("Opening file failed!");
    QString path;
    if (!RunFileDialog(false, tr("Image File (*.bmp *.jpg *.png)"), failTitle,
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    QImage image;
    if (!image.load(path)) {
        ShowMessage(failTitle, QStringLiteral("Failed to load Imagefile!"));
        return;
    }
    if (image.width() != kImageWidth) {
        ShowMessage(QStringLiteral("Wrong file size!"), QStringLiteral("The image does not have a width of 100 pixel!"));
        return;
    }
    // Each row goes straight from the image into its element: a tall image
    // is large, and every copy of it would cost as much again.
    DropList();
    m_elements.Reserve(static_cast<std::size_t>(image.height()));
    const QString row = tr("Row");
    ForEachImageRow(image, [&](int y, const LinePattern &cells) {
        AddElement(m_elements, row + QString::number(y), cells, false);
    });
    ShowElements();
    m_nameCounter = image.height();
    m_unsaved.MarkChanged();
}

// ---- Projector ---------------------------------------------------------------

int MainApp::SendLineFrame(const LinePattern *pattern)
{
    if (!m_serialPort.IsOpen())
        return 0;
    const LineFrame frame = PackLineFrame(*pattern);
    const bool written = m_serialPort.Write(frame.data(), kLineFrameSize);
    CheckLinkLoss();
    return written ? 0 : 1;
}

void MainApp::ShowPortOpen()
{
    ButtonConnect->setText(QStringLiteral("Disconnect"));
    ComboBaud->setEnabled(false);
    ComboPort->setEnabled(false);
}

void MainApp::ShowPortClosed()
{
    ButtonConnect->setText(QStringLiteral("Connect"));
    ComboBaud->setEnabled(true);
    ComboPort->setEnabled(true);
}

void MainApp::OnButtonConnect()
{
    // The user takes over from any wait for a lost link.
    m_linkWatch.Cancel();
    if (m_serialPort.IsOpen()) {
        m_serialPort.Close();
        ShowPortClosed();
        m_statusBar->clearMessage();
        return;
    }
    const QString port = ComboPort->itemText(ComboPort->currentIndex());
    const QString baud = ComboBaud->itemText(ComboBaud->currentIndex());
    const LinkTarget target = m_ports.Target(port, baud);
    // A COM number with no device behind it never reaches the system.
    const int code = target.device.isEmpty() ? 1 : m_serialPort.Open(target.device, baud);
    if (code != 0) {
        m_statusBar->showMessage(m_ports.OpenFailure(target, code, m_serialPort.LastError()));
        ShowMessage(QStringLiteral("COM Error"),
                    QStringLiteral("failed to open com port!\r\n"
                                   "If you are shure that this port exists try an other baud rate."));
        return;
    }
    m_link = target;
    ShowPortOpen();
    m_statusBar->showMessage(PortLookup::Connected(target));
    NoteLinkCapacity();
}

// Ticks come every 10 ms: a box here would pile up. The port is closed as
// Disconnect closes it, so the window never claims a link that is gone.
void MainApp::CheckLinkLoss()
{
    if (!m_serialPort.Gone())
        return;
    m_serialPort.Close();
    ShowPortClosed();
    m_statusBar->showMessage(QStringLiteral("Projector link lost: %1 went away at %2")
                                 .arg(m_link.device, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    m_linkWatch.Begin(m_link, [this](const QString &path) { ReconnectLink(path); });
}

void MainApp::ReconnectLink(const QString &path)
{
    LinkTarget target = m_linkWatch.Lost();
    target.device = path;
    // Still being set up (udev, permissions) or taken: try at the next look.
    if (m_serialPort.Open(path, target.baud) != 0)
        return;
    m_linkWatch.Cancel();
    m_link = target;
    // The locked boxes show what is in use, even if the speed was changed
    // while the link was away.
    const int baudIndex = ComboBaud->findText(target.baud);
    if (baudIndex >= 0)
        ComboBaud->setCurrentIndex(baudIndex);
    ShowPortOpen();
    m_statusBar->showMessage(QStringLiteral("Projector link back: %1 reconnected at %2")
                                 .arg(path, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void MainApp::NoteLinkCapacity()
{
    unsigned baud = 0;
    if (!m_serialPort.IsOpen() || !m_showTimer.isActive() || !ParseBaudText(m_link.baud, &baud))
        return;
    const QString note = CapacityNote(baud, m_showSchedule.IntervalMs());
    if (!note.isEmpty())
        m_statusBar->showMessage(note);
}

void MainApp::OnRadioRepeat()
{
    // Playback reads RadioRepeat when a pass ends; nothing to do here.
}

void MainApp::OnRadioSingle()
{
}

static std::int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MainApp::OnButtonShowList()
{
    if (m_showTimer.isActive()) {
        ButtonShowList->setText(QStringLiteral("Show List"));
        m_showTimer.stop();
        PointSceneAtCurrentRow();
        return;
    }
    m_showIndex = 0;
    bool ok = false;
    const int fps = EditFPS->text().toInt(&ok, 10);
    // 0 and below give no interval a timer could run at.
    if (!ok || fps <= 0) {
        ShowMessage(QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
        return;
    }
    m_showSchedule.Start(SteadyNow(), 1000 / fps);
    m_showTimer.start(m_showSchedule.FirstDelay());
    ButtonShowList->setText(QStringLiteral("STOP!"));
    NoteLinkCapacity();
}

void MainApp::OnTimerShowList()
{
    // The next step is armed before this one plays: the show runs exactly
    // while the timer is armed, also for whatever this step looks at.
    m_showTimer.start(m_showSchedule.NextDelay(SteadyNow()));
    const int rows = List->count();
    if (m_showIndex >= rows) {
        m_showIndex = 0;
        if (!RadioRepeat->isChecked()) {
            ButtonShowList->setText(QStringLiteral("Show List"));
            LabelCurrent->setText(QStringLiteral("none"));
            m_showTimer.stop();
            PointSceneAtCurrentRow();
            return;
        }
    }
    QListWidgetItem *item = List->item(m_showIndex);
    Element *element = m_elements.Find(item);
    if (!element)
        return;
    SendLineFrame(element->pattern.get());
    LabelCurrent->setText(item->text());
    PointSceneAt(element);
    ++m_showIndex;
}

void MainApp::OnButtonTestSelected()
{
    if (!m_serialPort.IsOpen()) {
        ShowMessage(QStringLiteral("ERROR"), QStringLiteral("The com port is not connected!"));
        return;
    }
    QListWidgetItem *item = List->currentItem();
    Element *element = m_elements.Find(item);
    if (!element) {
        ShowMessage(QStringLiteral("ERROR"), QStringLiteral("None selected!"));
        return;
    }
    SendLineFrame(element->pattern.get());
    LabelCurrent->setText(item->text());
}
