/*
 * Lists the names a ConfigurationManager holds and turns the operator's actions into calls on it.
 * Each action checks its conditions, calls the manager and passes the returned text to report(),
 * where an empty text means success. refresh() rebuilds the list on the manager's signals and
 * after a save or delete, and updateButtons() derives the enabled states from the manager, the
 * editable flag, the current row and the typed name. The manager is held through a QPointer and
 * not owned, so once it is destroyed the actions do nothing.
 */
#include "ConfigurationManagerDialog.h"

#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/gui/common/confirmDestructive.h>

#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ConfigurationManagerDialog::ConfigurationManagerDialog(ConfigurationManager *manager, QWidget *parent)
    : QDialog(parent), m_manager(manager), m_list(new QListWidget(this)), m_current(new QLabel(this)),
      m_name(new QLineEdit(this)), m_select(new QPushButton(tr("Select"), this)),
      m_save(new QPushButton(tr("Save as"), this)), m_delete(new QPushButton(tr("Delete"), this)),
      m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("ConfigurationManagerDialog"));
    setWindowTitle(tr("Configuration manager"));
    resize(420, 360);
    m_name->setPlaceholderText(tr("New configuration name"));
    m_name->setMaxLength(64);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c00000"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Current:"), this), 0, 0);
    grid->addWidget(m_current, 0, 1, 1, 2);
    // The list spans rows 1 to 3, which leaves the third column beside it for Select and Delete
    // and puts the name field in row 4.
    grid->addWidget(m_list, 1, 0, 3, 2);
    grid->addWidget(m_select, 1, 2);
    grid->addWidget(m_delete, 2, 2);
    grid->addWidget(m_name, 4, 0, 1, 2);
    grid->addWidget(m_save, 4, 2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(m_error);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_select, &QPushButton::clicked, this, &ConfigurationManagerDialog::selectSelected);
    connect(m_save, &QPushButton::clicked, this, &ConfigurationManagerDialog::saveAs);
    connect(m_name, &QLineEdit::returnPressed, this, &ConfigurationManagerDialog::saveAs);
    connect(m_delete, &QPushButton::clicked, this, &ConfigurationManagerDialog::deleteSelected);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ConfigurationManagerDialog::selectSelected);
    connect(m_list, &QListWidget::currentRowChanged, this, &ConfigurationManagerDialog::updateButtons);
    connect(m_name, &QLineEdit::textChanged, this, &ConfigurationManagerDialog::updateButtons);
    // Without a manager the dialog still opens, with an empty list and its actions disabled.
    if (manager) {
        connect(manager, &ConfigurationManager::configurationListChanged, this, &ConfigurationManagerDialog::refresh);
        connect(manager, &ConfigurationManager::currentSelectorChanged, this, &ConfigurationManagerDialog::refresh);
    }
    // Comes last, as it fills the widgets created above and sets the first button states.
    refresh();
}

ConfigurationManagerDialog::~ConfigurationManagerDialog() = default;

QString ConfigurationManagerDialog::currentName() const
{
    if (!m_manager)
        return QString();
    const auto selector = m_manager->currentSelector();
    // No selector gives an empty name, which refresh() shows as "(none)".
    return selector ? selector->configName.name() : QString();
}

void ConfigurationManagerDialog::setEditable(bool editable)
{
    m_editable = editable;
    updateButtons();
}

void ConfigurationManagerDialog::refresh()
{
    // Remembered by name, because clear() deletes the items. A name no longer listed is not
    // selected again.
    const QString selected = m_list->currentItem() ? m_list->currentItem()->text() : QString();
    const QString current = currentName();
    m_list->clear();
    if (m_manager) {
        const QStringList names = m_manager->configurationNames();
        for (const QString &name : names) {
            auto *item = new QListWidgetItem(name, m_list);
            if (name == current) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            if (name == selected)
                m_list->setCurrentItem(item);
        }
    }
    m_current->setText(current.isEmpty() ? tr("(none)") : current);
    // Needed even if the current row stays the same, since the Delete state also depends on which
    // configuration is the current one.
    updateButtons();
}

void ConfigurationManagerDialog::selectSelected()
{
    // A double click gets here without the Select button, so its disabled state alone would not
    // stop the action.
    if (!m_manager || !m_editable || !m_list->currentItem())
        return;
    // The list is not rebuilt here; moving the bold mark is left to the manager's
    // currentSelectorChanged signal.
    report(m_manager->selectConfiguration(m_list->currentItem()->text()));
}

void ConfigurationManagerDialog::saveAs()
{
    if (!m_manager || !m_editable)
        return;
    // Enter in the name field also leads here, even with a blank name, so the manager's answer
    // decides about an empty string.
    const QString error = m_manager->saveConfigurationAs(m_name->text().trimmed());
    report(error);
    // After a refusal the typed name stays, so that it can be corrected.
    if (error.isEmpty())
        m_name->clear();
    refresh();
}

void ConfigurationManagerDialog::deleteSelected()
{
    if (!m_manager || !m_editable || !m_list->currentItem())
        return;
    // Copied before the question is asked: the message box runs an event loop, in which a
    // refresh() may delete the item.
    const QString name = m_list->currentItem()->text();
    // The selected one is refused by the store: nothing to ask.
    if (name != currentName() && !confirmDelete(name, m_manager->versionCount(name)))
        return;
    report(m_manager->deleteConfiguration(name));
    refresh();
}

QString ConfigurationManagerDialog::deleteQuestion(const QString &name, int versions)
{
    // A negative count leaves the number out, 1 has its own wording, and other counts are inserted
    // as they are.
    QString gone;
    if (versions < 0)
        gone = tr("all its stored versions");
    else if (versions == 1)
        gone = tr("its one stored version");
    else
        gone = tr("all its %1 stored versions").arg(versions);
    // Both texts go into one arg() call, which replaces the markers in a single pass; with chained
    // calls, a name containing "%2" would be taken for a marker.
    return tr("Delete the configuration '%1' and %2? This cannot be undone.").arg(name, gone);
}

// Virtual, so that a subclass can answer in place of the message box.
bool ConfigurationManagerDialog::confirmDelete(const QString &name, int versions)
{
    return confirmDestructive(this, QStringLiteral("deleteQuestion"), tr("Delete configuration"),
                              deleteQuestion(name, versions), tr("Delete"));
}

void ConfigurationManagerDialog::report(const QString &error)
{
    // An empty text is stored and shown too, which removes the message of an earlier failure after
    // a success.
    m_lastError = error;
    m_error->setText(error);
    if (!error.isEmpty())
        qWarning().noquote() << QStringLiteral("Configuration manager: %1").arg(error);
}

void ConfigurationManagerDialog::updateButtons()
{
    const bool haveManager = m_manager;
    const bool haveItem = m_list->currentItem() != nullptr;
    m_select->setEnabled(haveManager && m_editable && haveItem);
    // The current configuration does not offer Delete. deleteSelected() can still be called for it
    // and then shows the manager's answer.
    m_delete->setEnabled(haveManager && m_editable && haveItem && m_list->currentItem()->text() != currentName());
    // Tests the trimmed name, the same text that saveAs() passes on.
    m_save->setEnabled(haveManager && m_editable && !m_name->text().trimmed().isEmpty());
    m_name->setEnabled(haveManager && m_editable);
}
