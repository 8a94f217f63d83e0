#pragma once

#include "core/formats/xml/CXmlFile.h"

#include <QMap>
#include <QScrollArea>
#include <QString>

class CGridPanel;
class CGridPanelItem;
class FormResizer;

namespace tinyxml2 {
class XMLDocument;
}

// 0 TV-wall edit mode, 1 tour (decoder output) mode.
enum EDITMODE { EDITMODE_TVWALL = 0, EDITMODE_TOUR = 1 };

// The scrollable host of the TV-wall canvas: puts the canvas into a frame the operator sizes
// (the wall's size), keeps the index of which monitor shows which decoder, switches the canvas
// between edit and locked mode, and reads and writes the layout as TVWall.xml. It publishes the
// wall's decoders to the data store, where the alarm-linkage editor offers them as targets.
//
// The decoder index holds bound decoders only (never id 0), each under the one monitor that
// shows it. Sizes read from a file are clamped to what a wall can be.
class CTVWall : public QScrollArea {
    Q_OBJECT
public:
    enum Result { Ok = 0, NoWall = -1, MissingAttribute = -401 };
    static constexpr int kMaxSide = 8000;      // pixels of the wall, a monitor's place and size
    static constexpr int kMaxMonitors = 256;   // monitors a file may make

    explicit CTVWall(QWidget* parent = nullptr);
    ~CTVWall() override;

    CGridPanel* canvas() const { return m_canvas; }
    FormResizer* wallFrame() const { return m_frame; }
    QMap<quint32, CGridPanelItem*>& decoderIndex() { return m_decoders; }

    // The reader's result (0, -1, -401), -102 when the file cannot be read or parsed, -101 for
    // no name.
    int parseXML(const tinyxml2::XMLDocument& doc);
    // Reports a wall file that is there but cannot be used, or only in part (`readResult`: what
    // loadFromXML made of it, 0 to judge the file alone), to CFileProblems with a byte-for-byte
    // copy kept beside it. True when it is damaged or unreadable.
    static bool ReportDamage(const QString& fileName, int readResult = 0);
    int buildXML(tinyxml2::XMLDocument& doc) const;

signals:
    void channelFocused(int decoderId, int screen);
    void screenNumChanged(ulong decoderId, int count);

public slots:
    int loadFromXML(const QString& fileName);
    // 0, or CXmlFile's -101/-102 when the file could not be written (the decoder set is
    // published all the same).
    int savetoXML(const QString& fileName);
    void changeEditMode(bool bEditable);
    void setShowMessage(const QString& text, int decoderId, int screen);
    void onDecoderSeted(ulong id, ulong oldId, CGridPanelItem* item);
    // num 0: the division the data store holds for the decoder (0 when not logged in).
    void changeScreenNum(ulong id, int num = 0);
    void saveDecoderSetting();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CGridPanel* m_canvas;
    FormResizer* m_frame;
    QMap<quint32, CGridPanelItem*> m_decoders;
    CXmlFile m_file;
};
