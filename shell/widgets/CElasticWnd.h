#pragma once

#include <QWidget>

class QVBoxLayout;

// One foldable section: a title widget (usually a CEladticTitle) over a content widget that a
// left press on the title folds and unfolds. A locked panel stays open; a panel that is not
// collapsible keeps its content visible whatever the title says.
class CElasticWnd : public QWidget {
    Q_OBJECT
public:
    explicit CElasticWnd(QWidget* parent = nullptr);
    ~CElasticWnd() override;

    void SetTitleWidget(QWidget* title);
    void SetContentWidget(QWidget* content);
    void SetExpanded(bool expanded);
    void SetCollapsible(bool collapsible);
    void SetLockExpanded(bool locked);
    void SetSpacing(int spacing);
    void SetMargin(int margin);

    bool IsExpanded() const { return m_expanded; }
    QWidget* TitleWidget() const { return m_title; }
    QWidget* ContentWidget() const { return m_content; }

public slots:
    bool isExpanding(bool expand);

signals:
    void expanded(QWidget* panel);
    void sig_activeWidget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_title = nullptr;
    QWidget* m_content = nullptr;
    bool m_expanded = false;
    bool m_alwaysOpen = false;
    bool m_locked = false;
};
