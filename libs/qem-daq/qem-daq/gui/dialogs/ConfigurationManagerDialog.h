#pragma once
// The operator's view of the stored configurations: select one, save the current configuration
// under a new name, delete one. All of it goes through the framework's ConfigurationManager; a
// refusal is shown in the dialog and logged. A deletion is asked first ("Keep" is the default).

#include <QDialog>
#include <QPointer>

#include <qem-daq/config/ConfigurationManager.h>
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ConfigurationManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigurationManagerDialog(ConfigurationManager *manager, QWidget *parent = nullptr);
    ~ConfigurationManagerDialog() override;

    ConfigurationManager *manager() const { return m_manager; }
    QListWidget *listWidget() const { return m_list; }
    QLineEdit *nameEdit() const { return m_name; }
    QString currentName() const;
    QString lastError() const { return m_lastError; }

    // While false (the run state forbids configuration edits) nothing can be selected, saved or deleted.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

public slots:
    // The operator's actions; each returns nothing, errors show in the dialog.
    void selectSelected();
    void saveAs();
    void deleteSelected();
    void refresh();

public:
    // "Delete the configuration 'beam' and all its 3 stored versions? ..."; -1 versions: not known.
    static QString deleteQuestion(const QString &name, int versions);

protected:
    // Asks whether `name` and its versions go; true to delete.
    virtual bool confirmDelete(const QString &name, int versions);

private:
    void report(const QString &error);
    void updateButtons();

    QPointer<ConfigurationManager> m_manager;
    QListWidget *m_list;
    QLabel *m_current;
    QLineEdit *m_name;
    QPushButton *m_select;
    QPushButton *m_save;
    QPushButton *m_delete;
    QLabel *m_error;
    QString m_lastError;
    bool m_editable = true;
};
