#pragma once

// A thin one-line navigation strip made of zones: rectangles that show an
// icon or a line of text and can be clicked. Subclasses decide what the zones
// show (selectionChanged) and what a click does (zoneClicked).

#include "collections/managedlist.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;
class QFontMetricsF;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QResizeEvent;

namespace ui {

class Look;
class ZoneBuilder;

class BarView : public QWidget
{
    Q_OBJECT

public:
    enum ZoneId { IdLabel = 1, IdPrev = -2, IdNext = -3 };
    enum Placement { PlaceLeft = 1, PlaceRight = 2 };
    enum Edge { EdgeTop = 1, EdgeBottom = 2 };

    struct Zone
    {
        int mId = 0;
        QString mText;
        int mPlacement = 0;
        int mIcon = 0;
        int mDisabledIcon = 0;
        bool mEnabled = false;
        QRectF mRect;

        void paint(QPainter& painter, const Look& look) const;
        // The text as it fits the zone, elided at its end when it does not.
        QString shownText(const QFontMetricsF& metrics) const;
    };

    // Zones are pooled like every other record; one stateless instance
    // serves every bar.
    class Factory : public ManagedFactory<Zone*>
    {
    public:
        Factory()
            : ManagedFactory<Zone*>(false)
        {
        }
        Zone* nullValue() override { return nullptr; }
        Zone* create() override;
        void destroy(Zone* zone) override;
        void reset(Zone* zone) override;
        void copy(Zone*, Zone*) override { }
    };
    static Factory& factory();

    BarView(const Look* look, QWidget* parent = nullptr);
    ~BarView() override;

    QSize minimumSizeHint() const override;

    void setEdgeFlags(int flags);
    int edgeFlags() const { return mEdgeFlags; }

    void addZone(ZoneBuilder& builder);
    void setZoneEnabled(int id, bool enabled);
    void setZoneText(int id, const QString& text);

    double iconWidth(const Zone* zone) const;
    Zone* zoneAt(const QPointF& point) const;
    // The whole text of a label cut short at point, for its tooltip; empty
    // where nothing is cut.
    QString toolTipAt(const QPointF& point);

public slots:
    virtual void selectionChanged(quint64 mask);

protected:
    virtual void zoneClicked(Zone* zone);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void layoutZones();
    Zone* zoneById(int id) const;

    const Look* mLook;
    ManagedList<Zone*> mZones;
    int mEdgeFlags = 0;
    bool mLayoutStale = false;
    Zone* mPressedZone = nullptr;
};

} // namespace ui
