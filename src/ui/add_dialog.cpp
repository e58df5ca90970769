/*
 * Shows the player what one source would add, lets them name the sets and place unassigned sounds,
 * and connects this dialog to the reading and writing around it. The constructor builds the
 * widgets once from the plan. After that, each change of the set name, of a single set's name or
 * of a sound's class ends in refresh, which groups, names and checks the sets again and updates
 * the tables, the note and the Add button. addSetsFromPaths hands the three steps to the shared
 * flow, with the dialog as the middle one.
 */
#include "add_dialog.h"

#include "catalogue/catalogue.h"
#include "busy.h"
#include "library/add_flow.h"
#include "access_keys.h"
#include "focus_frame.h"
#include "look.h"
#include "screen_fit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kt::ui {

namespace {

// An answer waiting to stand in for the player; the next run takes it.
std::function<bool(AddDialog &)> g_nextAnswer;

// ColumnCount stays last, so that it equals the number of columns before it.
enum Column { ClassCol, SlotCol, FileCol, SizeCol, SetCol, ColumnCount };

QString classNameOf(const QString &classFolder)
{
    // A folder that belongs to no class is shown under its own name; where several classes share a
    // folder, the first one's name is used.
    const QList<const WeaponClass *> cls = classesByFolder(classFolder);
    return cls.isEmpty() ? classFolder : cls.first()->displayName;
}

// Names and paths in the dialog's texts are cut to this many pixels; tool tips show them whole.
constexpr int kShownNameWidth = 320;

QString shortName(const QWidget *w, const QString &name, Qt::TextElideMode mode = Qt::ElideRight)
{
    // The width is measured in the widget's own font, so the same name may be cut at different
    // places in different widgets.
    return w->fontMetrics().elidedText(name, mode, kShownNameWidth);
}

QTableWidgetItem *cell(const QString &text, bool grey = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text.isEmpty() ? QString() : plainToolTip(text));
    // Enabled only: the cell can be neither selected nor edited. The editable name cells in
    // showSets are therefore made without this function.
    item->setFlags(Qt::ItemIsEnabled);
    if (grey)
        item->setForeground(QColor(110, 110, 110));
    return item;
}

}  // namespace

void AddDialog::setNextAnswer(std::function<bool(AddDialog &)> answer) { g_nextAnswer = std::move(answer); }

AddDialog::AddDialog(const QString &P, library::Inspection &inspection, QWidget *parent)
    : QDialog(parent), m_P(P), m_in(inspection)
{
    setObjectName(QStringLiteral("adddlg"));
    setWindowTitle(QStringLiteral("Add sets"));
    setModal(true);
    adoptProgramLook(this);
    auto *layout = new QVBoxLayout(this);

    const library::Plan &plan = m_in.plan;
    auto *source = new QLabel(QStringLiteral("Adding from \"") + shortName(this, plan.sourceName) +
                                  QStringLiteral("\". Files are sorted into the class folders by their game file "
                                                 "names; nothing is written until you press Add."),
                              this);
    source->setObjectName(QStringLiteral("l_source"));
    // Plain text keeps a source name that looks like markup from being rendered as such.
    source->setTextFormat(Qt::PlainText);
    source->setWordWrap(true);
    source->setToolTip(plainToolTip(plan.sourceName));
    layout->addWidget(source);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("Set name:"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txt_name"));
    nameLabel->setBuddy(m_name);
    m_propose = new QPushButton(this);
    m_propose->setObjectName(QStringLiteral("cmd_propose"));
    // An auto-default button becomes the default while it has the focus; switched off, Enter stays
    // with Add.
    m_propose->setAutoDefault(false);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_propose);
    layout->addLayout(nameRow);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("l_check"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    m_setTable = new QTableWidget(0, 2, this);
    m_setTable->setObjectName(QStringLiteral("tbl_sets"));
    m_setTable->setHorizontalHeaderLabels({QStringLiteral("Class folder"), QStringLiteral("New set name")});
    m_setTable->verticalHeader()->hide();
    m_setTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_setTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_setTable->horizontalHeader()->setStretchLastSection(true);
    m_setTable->setMaximumHeight(140);
    connect(m_setTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the name column holds typed text, and a row without a set has nothing to store it
        // for.
        if (item->column() != 1 || item->row() >= m_sets.size())
            return;
        const library::NewSet &s = m_sets[item->row()];
        // Stored by class folder and variant, not by row, so a typed name stays with its set when
        // placing a sound moves the rows.
        m_edited.insert(s.classFolder + QLatin1Char('\n') + s.variant, item->text());
        refresh();
    });
    layout->addWidget(m_setTable);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tbl_files"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Class"), QStringLiteral("Slot"), QStringLiteral("File"), QStringLiteral("Size"),
         QStringLiteral("New set")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Placements are added first, to an empty table, so placement i sits in row i. refresh counts
    // on this when it fills the last column; the skipped files must come after them.
    for (int i = 0; i < plan.placements.size(); ++i) {
        const library::Placement &p = plan.placements[i];
        const library::Entry &e = plan.entries[p.entry];
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        if (p.classFolder.isEmpty()) {
            // A fire sound no folder name placed: the player says whose it is.
            auto *box = new QComboBox(m_table);
            box->setObjectName(QStringLiteral("snd_%1").arg(m_soundBoxes.size()));
            // The empty folder is what placeSound receives when the player goes back to this line.
            box->addItem(QStringLiteral("Skip (choose a class)"), QString());
            for (const QString &folder : library::soundChoices(p))
                box->addItem(classNameOf(folder), folder);
            // Connected after the lines are added, because the first line added to an empty box
            // already changes the current index. refresh would then run before the Add button and
            // other widgets exist.
            connect(box, &QComboBox::currentIndexChanged, this, [this, box, i] {
                library::placeSound(m_in.plan.placements[i], box->currentData().toString());
                refresh();
            });
            m_table->setCellWidget(row, ClassCol, box);
            m_soundBoxes.append(box);
            m_soundRows.append(i);
        } else {
            m_table->setItem(row, ClassCol, cell(p.className));
        }
        m_table->setItem(row, SlotCol, cell(p.slotCaption));
        m_table->setItem(row, FileCol, cell(e.path));
        m_table->setItem(row, SizeCol, cell(library::sizeText(e.size)));
        // Left empty here but still created, since refresh writes only into cells that exist.
        m_table->setItem(row, SetCol, cell(QString()));
    }
    for (const library::Skipped &s : plan.skipped) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, ClassCol, cell(QString(), true));
        m_table->setItem(row, SlotCol, cell(QStringLiteral("skipped"), true));
        m_table->setItem(row, FileCol, cell(s.path, true));
        m_table->setItem(row, SizeCol, cell(QString(), true));
        m_table->setItem(row, SetCol, cell(s.reason, true));
    }
    m_table->setTextElideMode(Qt::ElideRight);
    // Columns first fit their content and are then cut to the shown width, so one long path cannot
    // push the others out of view.
    m_table->resizeColumnsToContents();
    for (int c = 0; c < ColumnCount; ++c)
        m_table->setColumnWidth(c, qMin(m_table->columnWidth(c), kShownNameWidth));
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("cmd_add"));
    m_add->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmd_cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The proposed name; when a class folder holds it already, the note says so and
    // the button offers the first free "name (N)".
    m_name->setText(plan.proposedName);
    // The set name names every set anew: variants as "name - variant".
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        // Without this, refresh would put the names typed earlier back over the new ones.
        m_edited.clear();
        refresh();
    });
    // Setting the text fires textChanged, so the proposed name goes through the same checks as a
    // typed one.
    connect(m_propose, &QPushButton::clicked, this, [this] { m_name->setText(m_proposal); });
    // The first run fills the sets, the tables and the note; it needs every widget made above.
    refresh();
    // Comes after refresh, which gives the proposal button its text with "&Use": that 'u' must
    // count as taken before the others get their keys.
    giveAccessKeys(this);
    showFocusClearly(m_setTable);
    showFocusClearly(m_table);

    // Long names and paths scroll or wrap inside the dialog; it never grows wider than the screen.
    for (QLabel *label : {source, m_note})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setMinimumWidth(120);
    resize(760, 420);
    fitDialogToScreen(this);
    // The upper limit is applied last, so it wins: with a maximum width of 700 the dialog gets
    // 700, not 760.
    resize(size().expandedTo(QSize(760, 420)).boundedTo(maximumSize()));
    keepOnScreen(this);  // placed again for the size it has now
}

// Works out everything anew from the plan, the set name and the names typed for single sets. The
// order matters: names come from the set name first, typed ones replace them, and only then are
// the tables and the note written. A non-empty problem at the end is shown in red and disables
// Add.
void AddDialog::refresh()
{
    const QString name = m_name->text();
    m_sets = library::groupSets(m_in.plan);
    library::nameSets(m_sets, name);
    if (m_in.plan.shared())
        library::nameSharedSets(m_P, m_sets);  // a shared loadout's sets keep their own names

    QString problem = library::checkSetName(name);
    m_proposal.clear();
    // A set name that is itself unusable keeps its own message; looking for a free "name (N)"
    // would make no sense for it.
    if (problem.isEmpty()) {
        for (const library::NewSet &s : std::as_const(m_sets))
            if (library::nameTaken(m_P, s.classFolder, s.name)) {
                // Is given all the sets, not just the one that clashed, as the proposal becomes
                // the name for the whole group.
                m_proposal = library::firstFreeBase(m_P, m_sets, name);
                problem = QStringLiteral("The class folder ") + s.classFolder + QStringLiteral(" already has a set \"") +
                          shortName(this, s.name) +
                          QStringLiteral("\"; sets are never merged or overwritten. Proposed: \"") +
                          shortName(this, m_proposal) + QStringLiteral("\".");
                break;
            }
    }
    // Names typed for single sets; then every name is checked as it will be written.
    bool edited = false;
    for (library::NewSet &s : m_sets) {
        const auto it = m_edited.constFind(s.classFolder + QLatin1Char('\n') + s.variant);
        // A typed name whose set is not in the present grouping is passed over but stays stored,
        // and applies again if the set returns.
        if (it != m_edited.constEnd()) {
            s.name = *it;
            edited = true;
        }
    }
    // Once a single name was typed, the check of the final names replaces the verdict on the set
    // name. If "Tan" is taken in one folder and the player types "Tan 2" for that set, the message
    // goes away as soon as checkSetNames finds nothing. The proposal is dropped too, because using
    // it would discard the typed names. With nothing typed, a clash found above stands together
    // with its proposal.
    if (edited || problem.isEmpty()) {
        const QString names = library::checkSetNames(m_P, m_sets);
        if (!names.isEmpty() || edited) {
            problem = names;
            m_proposal.clear();
        }
    }
    if (problem.isEmpty() && m_sets.isEmpty())
        problem = QStringLiteral("Nothing is placed yet: choose a class for the sounds below.");
    // Called after the typed names are in place, so the table shows the names that will be
    // written.
    showSets();

    // The new set of every row.
    QHash<int, QString> setOf;
    // Each set lists its files as indexes into the plan's placements; an index in no set reads
    // "(not added)" below.
    for (const library::NewSet &s : std::as_const(m_sets))
        for (int i : s.placements)
            setOf.insert(i, s.classFolder + QLatin1Char('/') + s.name);
    for (int i = 0; i < m_in.plan.placements.size(); ++i)
        if (QTableWidgetItem *item = m_table->item(i, SetCol)) {
            item->setText(setOf.value(i, QStringLiteral("(not added)")));
            item->setToolTip(plainToolTip(item->text()));
        }

    QPalette pal = m_note->palette();
    pal.setColor(QPalette::WindowText, problem.isEmpty() ? QColor(0, 0, 0) : QColor(255, 0, 0));
    m_note->setPalette(pal);
    if (problem.isEmpty()) {
        QStringList names, whole;
        for (const library::NewSet &s : std::as_const(m_sets)) {
            names.append(shortName(this, s.classFolder + QLatin1Char('/') + s.name));
            whole.append(s.classFolder + QLatin1Char('/') + s.name);
        }
        m_note->setText(QStringLiteral("New sets: ") + names.join(QStringLiteral(", ")));
        // The tool tip is needed only when at least one name was cut.
        m_note->setToolTip(names == whole ? QString() : plainToolTip(whole.join(QLatin1Char('\n'))));
    } else {
        m_note->setText(problem);
        m_note->setToolTip(QString());
    }
    m_propose->setVisible(!m_proposal.isEmpty());
    // A single ampersand in the name would be taken as an access key. It is doubled after the name
    // is cut, so a pair cannot be split by the cutting.
    m_propose->setText(QStringLiteral("&Use \"") + shortName(this, m_proposal).replace(QLatin1Char('&'), QStringLiteral("&&")) +
                       QStringLiteral("\""));
    m_propose->setToolTip(plainToolTip(m_proposal));
    // run reads this state too, so it decides for a prepared answer as well as for a click.
    m_add->setEnabled(problem.isEmpty());
}

void AddDialog::showSets()
{
    // Without the block, the names written here would come back through itemChanged, be stored as
    // typed by the player and start refresh again.
    const QSignalBlocker block(m_setTable);
    // With an equal row count the name items are kept and only their text changes. This matters
    // when a typed name led here: setItem deletes the item it replaces, which would be the very
    // one whose change is being handled.
    const bool sameRows = m_setTable->rowCount() == m_sets.size();
    m_setTable->setRowCount(int(m_sets.size()));
    for (int row = 0; row < m_sets.size(); ++row) {
        const library::NewSet &s = m_sets[row];
        m_setTable->setItem(row, 0, cell(s.classFolder));
        QTableWidgetItem *name = sameRows ? m_setTable->item(row, 1) : nullptr;
        if (!name) {
            name = new QTableWidgetItem;
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            m_setTable->setItem(row, 1, name);
        }
        if (name->text() != s.name)
            name->setText(s.name);
    }
    m_setTable->resizeColumnToContents(0);
}

int AddDialog::run()
{
    if (g_nextAnswer) {
        // Taken out before it is called, so it serves one run only; a dialog opened from within
        // the answer is shown as usual.
        const auto answer = std::exchange(g_nextAnswer, nullptr);
        // The answer may say yes, but a dialog with an open problem is still refused, as its
        // button would be.
        const bool add = answer(*this) && m_add->isEnabled();
        setResult(add ? Accepted : Rejected);
        return result();
    }
    return exec();
}

namespace {

ByteProgressText addingText(const QString &label)
{
    return {QStringLiteral("addprogress"), QStringLiteral("Adding sets"), label};
}

}  // namespace

// Runs the whole way from dropped or chosen paths to written sets. The steps refer to this
// function's own variables, so the flow must have finished with them when it returns.
void addSetsFromPaths(QWidget *parent, Session &session, const QStringList &paths)
{
    library::AddSteps steps;
    // Reading and writing run on a worker; the add dialog between them on the window's thread.
    steps.read = [&](const QString &path) {
        // The task takes its own copy of the program folder and refers to the rest. The path is
        // cut in the middle, which leaves its start and the file name readable.
        return withByteProgress(parent, addingText(QStringLiteral("Reading ") +
                                                   parent->fontMetrics().elidedText(path, Qt::ElideMiddle, kShownNameWidth) +
                                                   QStringLiteral("...")),
                                [&, P = session.P()](const ByteProgress &progress) { return library::inspectAll(P, path, progress); });
    };
    steps.choose = [&](library::Inspection &in) -> std::optional<QList<library::NewSet>> {
        AddDialog dialog(session.P(), in, parent);
        // Anything but Add gives the flow no sets at all, which differs from an empty list.
        if (dialog.run() != QDialog::Accepted)
            return std::nullopt;
        // Read while the dialog still exists; these are the names refresh last checked.
        return dialog.sets();
    };
    steps.write = [&](const library::Inspection &in, const QList<library::NewSet> &sets) {
        return withByteProgress(parent, addingText(QStringLiteral("Adding the sets of ") + shortName(parent, in.plan.sourceName) +
                                                   QStringLiteral("...")),
                                [&, P = session.P()](const ByteProgress &progress) { return library::addSets(P, in, sets, progress); });
    };
    // session.dialogs is dereferenced here and must be set before this is called.
    library::addSetsFlow(session, *session.dialogs, paths, steps);
}

}  // namespace kt::ui
