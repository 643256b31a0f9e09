#include "FrozenColumnTreeView.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Draws and edits the names with the view's own delegates, in rows as tall as the view's.
class NameDelegate : public QAbstractItemDelegate
{
public:
    NameDelegate(FrozenColumnTreeView *view, QObject *parent) : QAbstractItemDelegate(parent), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        delegate(index)->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = delegate(index)->sizeHint(option, index);
        if (const int height = m_view->laidOutRowHeight(index))
            size.setHeight(height);
        return size;
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QAbstractItemDelegate *own = delegate(index);
        // The editor's commit and close reach the names' view through this delegate.
        auto *self = const_cast<NameDelegate *>(this);
        connect(own, &QAbstractItemDelegate::commitData, self, &QAbstractItemDelegate::commitData, Qt::UniqueConnection);
        connect(own, &QAbstractItemDelegate::closeEditor, self, &QAbstractItemDelegate::closeEditor, Qt::UniqueConnection);
        QWidget *editor = own->createEditor(parent, option, index);
        if (editor)
            editor->installEventFilter(own); // Enter, Tab and Escape as the view's own editors take them
        return editor;
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        delegate(index)->destroyEditor(editor, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        delegate(index)->setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        delegate(index)->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        delegate(index)->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        return delegate(index)->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        return delegate(index)->helpEvent(event, view, option, index);
    }

private:
    QAbstractItemDelegate *delegate(const QModelIndex &index) const { return m_view->itemDelegate(index); }

    FrozenColumnTreeView *m_view;
};

} // namespace

FrozenColumnTreeView::FrozenColumnTreeView(QWidget *parent)
    : QTreeView(parent), m_names(new QTreeView(this)), m_edge(new QWidget(this))
{
    m_names->setObjectName(QStringLiteral("frozenColumnView"));
    m_names->setFrameShape(QFrame::NoFrame);
    m_names->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_names->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a name gives the focus to this view: the keys move through all columns from there.
    m_names->setFocusPolicy(Qt::ClickFocus);
    m_names->setFocusProxy(this);
    m_names->setItemDelegate(new NameDelegate(this, m_names));
    m_names->header()->setSectionsMovable(false);
    m_names->header()->setStretchLastSection(false);
    m_names->viewport()->installEventFilter(this);
    m_names->hide();
    m_edge->setObjectName(QStringLiteral("frozenColumnEdge"));
    m_edge->setAutoFillBackground(true);
    m_edge->setBackgroundRole(QPalette::Mid);
    m_edge->hide();

    // Scrolled down in step: this view leads; the names lead only while their range is the same
    // (a click on a half-shown name scrolls it into view).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_names->verticalScrollBar(), &QScrollBar::setValue);
    // (Lambdas live with the names: the destructor takes them down first.)
    connect(m_names->verticalScrollBar(), &QScrollBar::valueChanged, m_names, [this](int value) {
        if (m_names->verticalScrollBar()->maximum() == verticalScrollBar()->maximum())
            verticalScrollBar()->setValue(value);
    });
    connect(m_names->verticalScrollBar(), &QScrollBar::rangeChanged, m_names,
            [this] { m_names->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_names, [this] { placeNames(); });

    // Expanded and collapsed in step, whichever side the operator uses (expandAll and collapseAll
    // say it row by row too).
    connect(this, &QTreeView::expanded, m_names, &QTreeView::expand);
    connect(this, &QTreeView::collapsed, m_names, &QTreeView::collapse);
    connect(m_names, &QTreeView::expanded, m_names, [this](const QModelIndex &index) {
        if (!m_following)
            expand(index);
    });
    connect(m_names, &QTreeView::collapsed, m_names, [this](const QModelIndex &index) {
        if (!m_following)
            collapse(index);
    });

    // The first column's width in step: this view's header leads, the names' leads where the
    // operator may drag it.
    connect(header(), &QHeaderView::sectionResized, m_names, [this](int logical, int, int size) {
        if (logical == 0) {
            m_names->setColumnWidth(0, size);
            placeNames();
        }
    });
    connect(m_names->header(), &QHeaderView::sectionResized, m_names, [this](int logical, int, int size) {
        if (logical == 0 && header()->sectionResizeMode(0) == QHeaderView::Interactive)
            setColumnWidth(0, size);
    });
}

FrozenColumnTreeView::~FrozenColumnTreeView()
{
    // The names go while this view is whole (their rows ask it for heights); nothing of theirs
    // calls back on the way out.
    const QObject *senders[] = {m_names, m_names->verticalScrollBar(), m_names->header(), header(), horizontalScrollBar()};
    for (const QObject *sender : senders)
        disconnect(sender, nullptr, m_names, nullptr);
    m_names->viewport()->removeEventFilter(this);
    delete m_names;
    m_names = nullptr;
}

void FrozenColumnTreeView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    m_names->setModel(model);
    // The view made a selection model of its own for the model: the names share this view's.
    QItemSelectionModel *made = m_names->selectionModel();
    m_names->setSelectionModel(selectionModel());
    if (made && made != selectionModel())
        delete made;
    if (model) {
        // New columns show only here; a reset may show them again in the names.
        connect(model, &QAbstractItemModel::columnsInserted, this, &FrozenColumnTreeView::followLayoutLater,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelReset, this, &FrozenColumnTreeView::followLayoutLater,
                Qt::UniqueConnection);
    }
    m_names->setRootIndex(rootIndex());
    followLayout();
}

void FrozenColumnTreeView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    QTreeView::setSelectionModel(selectionModel);
    // setModel sets the selection model before the names have the model.
    if (selectionModel && m_names->model() == selectionModel->model())
        m_names->setSelectionModel(selectionModel);
}

void FrozenColumnTreeView::setRootIndex(const QModelIndex &index)
{
    QTreeView::setRootIndex(index);
    m_names->setRootIndex(index);
    followLayout();
}

void FrozenColumnTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *sideways = horizontalScrollBar();
    const int before = sideways->value();
    QTreeView::scrollTo(index, hint);
    if (m_names->isHidden() || !index.isValid())
        return;
    if (index.column() == 0) {
        sideways->setValue(before);
        return;
    }
    const int covered = m_names->width() - columnViewportPosition(index.column());
    if (covered > 0)
        sideways->setValue(sideways->value() - covered);
}

int FrozenColumnTreeView::laidOutRowHeight(const QModelIndex &index) const
{
    ++m_asked;
    const int height = visualRect(index.sibling(index.row(), 0)).height();
    --m_asked;
    return height;
}

void FrozenColumnTreeView::updateGeometries()
{
    QTreeView::updateGeometries();
    if (!m_names)
        return;
    // Laid out anew while the names ask for a row's height, or while they follow: the names follow
    // again once the present layout is done.
    if (m_asked || m_following)
        followLayoutLater();
    else
        followLayout();
}

bool FrozenColumnTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == m_names->viewport()) {
        // A wheel over the names scrolls the whole view, down and sideways.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF at = viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
        QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport(), &scroll);
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

void FrozenColumnTreeView::followLayout()
{
    if (m_following)
        return;
    m_following = true;
    m_followPending = false;
    if (model() && m_names->model() == model()) {
        followSettings();
        const int columns = model()->columnCount(rootIndex());
        for (int column = 0; column < columns; ++column)
            m_names->setColumnHidden(column, column != 0);
        m_names->setColumnWidth(0, columnWidth(0));
        // The rows' heights are this view's as laid out now.
        m_names->doItemsLayout();
    }
    placeNames();
    m_names->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_following = false;
}

void FrozenColumnTreeView::followLayoutLater()
{
    if (m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_followPending && m_names)
            followLayout();
    }, Qt::QueuedConnection);
}

void FrozenColumnTreeView::followSettings()
{
    m_names->setIndentation(indentation());
    m_names->setRootIsDecorated(rootIsDecorated());
    m_names->setUniformRowHeights(uniformRowHeights());
    m_names->setItemsExpandable(itemsExpandable());
    m_names->setExpandsOnDoubleClick(expandsOnDoubleClick());
    m_names->setAnimated(isAnimated());
    m_names->setAllColumnsShowFocus(allColumnsShowFocus());
    m_names->setAlternatingRowColors(alternatingRowColors());
    m_names->setWordWrap(wordWrap());
    m_names->setTextElideMode(textElideMode());
    m_names->setIconSize(iconSize());
    m_names->setVerticalScrollMode(verticalScrollMode());
    m_names->setSelectionMode(selectionMode());
    m_names->setSelectionBehavior(selectionBehavior());
    m_names->setEditTriggers(editTriggers());
    m_names->setHeaderHidden(isHeaderHidden());
    m_names->header()->setDefaultAlignment(header()->defaultAlignment());
    if (header()->count() > 0 && m_names->header()->count() > 0)
        m_names->header()->setSectionResizeMode(0, header()->sectionResizeMode(0) == QHeaderView::Interactive
                                                       ? QHeaderView::Interactive
                                                       : QHeaderView::Fixed);
}

void FrozenColumnTreeView::placeNames()
{
    const QRect area = viewport()->geometry();
    const bool shown = model() && !isColumnHidden(0) && columnWidth(0) > 0 && !isRightToLeft() && !area.isEmpty();
    if (shown) {
        const int top = isHeaderHidden() ? area.top() : header()->geometry().top();
        m_names->setGeometry(area.left(), top, std::min(columnWidth(0), area.width()), area.bottom() - top + 1);
        m_names->raise();
        m_edge->setGeometry(m_names->geometry().right() + 1, area.top(), 1, area.height());
        m_edge->raise();
    }
    m_names->setVisible(shown);
    m_edge->setVisible(shown && horizontalScrollBar()->value() > 0);
}
