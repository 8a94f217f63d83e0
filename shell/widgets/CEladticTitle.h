#pragma once

#include <QLabel>

// The 20-pixel title strip of a foldable section, with a small triangle at its right end that
// points right while folded and down while open. A left press flips it.
class CEladticTitle : public QLabel {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;

    explicit CEladticTitle(QWidget* unused = nullptr);
    CEladticTitle(const QString& text, bool plain);
    ~CEladticTitle() override;

    void SetText(const QString& text);
    QString Text() const { return m_titleLabel.text(); }
    bool IsChecked() const { return m_checked; }
    bool IsPlain() const { return m_plain; }
    // The triangle's corners for the current state and width.
    QPolygon Triangle() const;

public slots:
    void setChecked(bool checked);

signals:
    void clicked();
    void checked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_checked = false;
    bool m_plain = true;
    QLabel m_titleLabel;
};
