// The first-run window's folder step: the folder list, the drive list, the path label
// and the location field.

#include "first_run_window.h"

#include "look.h"
#include "catalogue/paths.h"
#include "platform/files.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kt::ui::flow {

// A path as a tool tip: shown as typed, never read as markup (a folder may be called
// "<b>x"), and on one line.
QString pathTip(const QString &path)
{
    return Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap);
}


namespace {
// ActionRole holds the bare name that open() takes. Rows without it, such as row 0 and the "cannot
// list" lines, do nothing on a double-click or Enter.
enum ItemRole { ActionRole = Qt::UserRole + 1 };
const QString kUp = QStringLiteral("..");

bool isRoot(const QString &folder) { return QDir(folder).isRoot(); }

// Paints each row within the list's width; the current folder's path (row 0) keeps
// its end in view, elided at the start.
class RowDelegate : public QStyledItemDelegate {
public:
    // Parenting the delegate to the list gives it an owner, since setItemDelegate() does not take
    // ownership.
    explicit RowDelegate(FolderList *list) : QStyledItemDelegate(list), m_list(list) {}

    // The option a row is painted with, its text already fitted to the room the style gives it.
    QStyleOptionViewItem fitted(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // A row can be laid out wider than the viewport, and the horizontal scroll bar is off, so
        // the rectangle is cut to the visible edge before the text is measured.
        opt.rect.setRight(std::min(opt.rect.right(), m_list->viewport()->rect().right()));
        if (index.row() == 0) {
            const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
            // The margin is taken off both sides of the style's text rectangle: with a width of
            // 160 and a margin of 3, the path gets 154 pixels. Text that already fits is not
            // shortened a second time by the style, which would cut the end.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
            const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).width() - 2 * margin;
            opt.text = QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideLeft, std::max(room, 0));
        }
        return opt;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The option goes straight to the style because QStyledItemDelegate::paint() would run
        // initStyleOption() again and bring back the unshortened text.
        const QStyleOptionViewItem opt = fitted(option, index);
        const QWidget *w = opt.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

private:
    FolderList *m_list;
};
}  // namespace

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new RowDelegate(this));
    // A double-click opens, whatever the desktop says about single-click activation.
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openItem);
}

void FolderList::openItem(QListWidgetItem *item)
{
    const QString action = item ? item->data(ActionRole).toString() : QString();
    if (!action.isEmpty())
        open(action);
}

void FolderList::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(e);
}

bool FolderList::setFolder(const QString &path)
{
    // The path is made absolute and cleaned, so "/a/b/../c/" is kept as "/a/c". The comparison
    // with m_folder and the joins in open() rely on this one form.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    // A folder opens when it can be entered (shared game folders often allow that and
    // no listing); the rights are those the program has now.
    if (!QFileInfo(clean).isDir() || ::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) != 0)
        return false;
    m_listError.clear();
    // entryList() gives an empty list without a reason when listing fails, so opendir() is tried
    // only to learn errno. This has to come before fill(), which turns m_listError into rows.
    if (DIR *d = ::opendir(native.constData()))
        ::closedir(d);
    else
        m_listError = QString::fromLocal8Bit(std::strerror(errno));
    // Compared before m_folder is overwritten. Opening the same folder again still rebuilds the
    // rows but sends no signal; when the signal is sent, folder() and the rows are already the new
    // ones.
    const bool changed = clean != m_folder;
    m_folder = clean;
    fill();
    if (changed)
        emit folderChanged(m_folder);
    return true;
}

bool FolderList::open(const QString &name)
{
    // The parent is found from the text of the path: "/a/b" becomes "/a/b/.." and then "/a". For a
    // symbolic link this is the folder that holds the link, not the parent of its target.
    if (name == kUp)
        return isRoot(m_folder) ? false : setFolder(QDir::cleanPath(m_folder + QStringLiteral("/..")));
    return setFolder(withTrailingSep(m_folder) + name);
}

void FolderList::fill()
{
    clear();
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);

    // Row 0 is always the current folder, and RowDelegate relies on that to choose the row it
    // elides at the start.
    auto *here = new QListWidgetItem(openIcon, m_folder, this);
    QFont bold = font();
    bold.setBold(true);
    here->setFont(bold);
    here->setToolTip(pathTip(m_folder));
    if (!isRoot(m_folder)) {
        auto *up = new QListWidgetItem(openIcon, kUp, this);
        up->setData(ActionRole, kUp);
    }
    // The subfolders, and of the hidden ones those that lead to where games live.
    QStringList subfolders;
    for (const QString &name :
         QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted))
        if (!name.startsWith(QLatin1Char('.')) || discovery::leadsToPlaces(name))
            subfolders.append(name);
    // Ignoring case puts "alpha" before "Beta"; a plain comparison would put capitals first.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : subfolders) {
        auto *item = new QListWidgetItem(closedIcon, QStringLiteral("    ") + name, this);
        // The indent belongs to the shown text only; the role keeps the exact folder name, so
        // leading spaces in a real name survive.
        item->setData(ActionRole, name);
    }
    if (!m_listError.isEmpty()) {
        // Entered but not listed: say so, and how to go on inside it.
        const QString note = QStringLiteral("This folder cannot be listed (%1). Type the path of a folder inside "
                                            "it: click the path below or press Ctrl+L.")
                                 .arg(m_listError);
        for (const QString &line : {QStringLiteral("Cannot list this folder:"), m_listError + QLatin1Char('.'),
                                    QStringLiteral("Ctrl+L: type a path.")}) {
            auto *item = new QListWidgetItem(QStringLiteral("    ") + line, this);
            // Enabled but not selectable, and without an ActionRole, so these lines can be read
            // but not opened.
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(pathTip(note));
            QFont f = font();
            f.setItalic(true);
            item->setFont(f);
        }
    }
    setCurrentRow(0);
}

QString FolderList::shownText(int row) const
{
    const QListWidgetItem *it = item(row);
    if (!it)
        return QString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(it);
    // The cast holds only while the RowDelegate set in the constructor stays the list's delegate.
    // Sharing fitted() with paint() keeps the reported text equal to the painted one.
    const auto *delegate = static_cast<const RowDelegate *>(itemDelegate());
    return delegate->fitted(option, indexFromItem(it)).text;
}

QString DriveList::shownText() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With a field 150 wide and a 16 pixel icon, the text gets 150 - 4 - 20 = 126 pixels.
    int room = field.width() - 4;
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    return fontMetrics().elidedText(opt.currentText, Qt::ElideLeft, std::max(room, 0));
}

void DriveList::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    // Only this local option gets the shortened text; the entry itself keeps the whole path.
    opt.currentText = shownText();
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void DriveList::showPopup()
{
    // Starts at the closed list's width and grows to the widest entry. The screen limit is applied
    // last and so wins: a 700 pixel text with a 16 pixel icon asks for 756, but gets 620 on a
    // screen 640 wide.
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)) + iconSize().width() + 40);
    if (const QScreen *screen = this->screen())
        widest = std::min(widest, screen->availableGeometry().width() - 20);
    // Set before the base call, which sizes the popup from its view.
    view()->setMinimumWidth(widest);
    view()->setTextElideMode(Qt::ElideLeft);
    QComboBox::showPopup();
}

void PathLabel::setPath(const QString &path, int maxWidth)
{
    setText(path);
    setToolTip(pathTip(path));
    // Measured from the whole path, after setText(). A natural width of 400 with room for 250
    // gives a label 250 wide, and painting then elides the text; negative room counts as 0.
    const QSize natural = sizeHint();
    resize(std::min(natural.width(), std::max(maxWidth, 0)), natural.height());
}

QString PathLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
}

void PathLabel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QLabel::mousePressEvent(e);
}

void LocationField::keyPressEvent(QKeyEvent *e)
{
    // Only a plain Escape is taken here; with a modifier it goes on to QLineEdit.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        emit escaped();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

QString typedPath(const QString &text, const QString &from, const QString &home)
{
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("file://")))
        t = QUrl(t).toLocalFile();
    else if (t == QStringLiteral("~") || t.startsWith(QStringLiteral("~/")))
        t = home + t.mid(1);
    // An empty result tells openTypedPath() to close the field and stay in the current folder.
    if (t.isEmpty())
        return QString();
    // "../b" typed in "/a/c" gives "/a/b". Nothing is checked on disk here; setFolder() does that.
    return QDir::cleanPath(QDir::isAbsolutePath(t) ? t : from + QLatin1Char('/') + t);
}

void PathLabel::paintEvent(QPaintEvent *)
{
    // Drawn by hand because QLabel would paint the whole text() and clip its end.
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), int(alignment()), shownText());
}

}  // namespace kt::ui::flow
