#pragma once
// The bar above the tabs while the open document is inert: one line saying so, the
// places its data sources would reach on request, and "Enable Data".

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

class CDataBar : public QFrame {
    Q_OBJECT
public:
    explicit CDataBar(QWidget* parent = nullptr);
    // Shown while the document is inert, unless the user closed it for this document.
    void Follow();
    // What "Details" lists: each data source with where it would connect (secrets
    // masked) and the files it names.
    static QString Places();

private:
    void showDetails();

    QLabel* m_text;
    QPushButton* m_enable;
    QPushButton* m_details;
    QToolButton* m_close;
    int m_closedFor = -1;
};

// True when the open document reads data. An inert one asks first: Yes enables its
// data (and reads it) and returns true; No leaves it inert and returns false.
bool AskToEnableData(QWidget* parent);
