/*
 * An editor for a target curve drawn through two end points, the CornerDragger children between
 * them, and two frequency markers. The mouse handlers and the points change that geometry. paint
 * builds the curve with CurveMath and keeps its flattened segments, which the double-click hit
 * test uses. The apply and reset buttons send the sorted state to the unit as a pixel command and
 * a unit command. Edits are bracketed by notifyUserEdit, compared as snapshots, reported through
 * tellUserEdit and replayed through applyAsUser. Removed points are detached at once and deleted
 * later in handleAsyncUpdate, so a point can be removed from inside its own mouse handler.
 */
#include "views/CurveComponent.h"

#include "link/Globals.h"
#include "styles/TextPlacement.h"

#include <cmath>

// These statics are shared by every CurveComponent, and each constructor overwrites them.
float CurveComponent::currentPos = 0.0f;
float CurveComponent::currentPosH = 0.0f;
int CurveComponent::w = 0;
int CurveComponent::h = 0;
int CurveComponent::num = 0;
// The value (0, 0) means no point is being dragged; paint tests for exactly that.
juce::Point<float> CurveComponent::currentDsPoint;

namespace
{
    const juce::Colour background { 0xFF172B3F };
    const juce::Colour fromMarkerColour { 0xFF2F7DAD };
    const juce::Colour toMarkerColour { 0xFFFF7DAD };

    // Positions of the two points the editor starts with (their top-left x).
    constexpr int firstPointLeft = 294;
    constexpr int secondPointLeft = 494;

    // Record values come from a file the unit wrote; keep them usable as
    // pixel positions whatever they hold.
    int toPixel (float v) noexcept
    {
        // The clamp comes before the int cast so that the cast stays in range. For example, 1e9
        // gives 1000000, NaN gives 0 and 12.7 gives 12.
        if (! std::isfinite (v))
            return 0;
        return (int) juce::jlimit (-1.0e6f, 1.0e6f, v);
    }

    float toMarker (float v) noexcept
    {
        // Same as toPixel, but the result stays a float.
        return std::isfinite (v) ? juce::jlimit (-1.0e6f, 1.0e6f, v) : 0.0f;
    }
}

CurveComponent::CurveComponent()
{
    // Each button gets this editor as its listener and buttonStyle as its look-and-feel, which the
    // destructor detaches again.
    const auto makeButton = [this] (const juce::String& text)
    {
        auto b = std::make_unique<juce::TextButton> (text);
        addAndMakeVisible (*b);
        b->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->setEnabled (true);
        b->addListener (this);
        b->setLookAndFeel (&buttonStyle);
        return b;
    };

    applyButton = makeButton ("APPLY CURVE DESIGN");
    resetButton = makeButton ("RESET TO FLAT");

    currentPos = 13.0f;
    currentPosH = 688.0f;
    markerMoved = false;

    // The two starting points sit at (0, 0) until resized runs placeDefaultPoints.
    for (int i = 0; i < 2; ++i)
    {
        auto* point = new CornerDragger();
        addAndMakeVisible (point);
        points.add (point);
    }

    // The editor has no size yet, so w and h start at 0, which resetToFlat reads as no size
    // remembered.
    w = getWidth();
    h = getHeight();
    num = 2;
    currentDsPoint = {};
}

CurveComponent::~CurveComponent()
{
    // A pending handleAsyncUpdate is cancelled so that it cannot run on this editor after it is
    // gone.
    cancelPendingUpdate();
    applyButton->setLookAndFeel (nullptr);
    resetButton->setLookAndFeel (nullptr);
}

//==============================================================================
int CurveComponent::getNumPoints() const
{
    return points.size();
}

CornerDragger* CurveComponent::getPoint (int index) const
{
    // JUCE's OwnedArray returns nullptr for an index out of range.
    return points[index];
}

std::vector<juce::Point<int>> CurveComponent::getPointTopLefts() const
{
    const juce::ScopedLock sl (points.getLock());
    std::vector<juce::Point<int>> result;
    result.reserve ((size_t) points.size());
    for (auto* p : points)
        result.push_back (p->getPosition());
    return result;
}

std::vector<juce::Point<int>> CurveComponent::getPointCentres() const
{
    const juce::ScopedLock sl (points.getLock());
    std::vector<juce::Point<int>> result;
    result.reserve ((size_t) points.size());
    for (auto* p : points)
        result.push_back (p->getCentre());
    return result;
}

// setBounds runs before the point joins points, so the left-edge removal in childBoundsChanged
// skips it even when its centre x is 14 or less.
CornerDragger& CurveComponent::addPoint (juce::Point<int> topLeft)
{
    auto point = std::make_unique<CornerDragger>();
    addAndMakeVisible (*point);
    point->setBounds (topLeft.x, topLeft.y, CornerDragger::size, CornerDragger::size);

    const juce::ScopedLock sl (points.getLock());
    return *points.add (point.release());
}

void CurveComponent::removeAllPoints()
{
    const juce::ScopedLock sl (points.getLock());
    // Deleting the points also takes them out of this component as children.
    points.clear (true);
}

void CurveComponent::removePoint (CornerDragger* point)
{
    {
        const juce::ScopedLock sl (points.getLock());
        // A point not owned, or one already removed, is ignored.
        if (! points.contains (point))
            return;
        // The point is detached without being deleted, and removedPoints holds it until the async
        // update. This lets a point's own double-click or drag handler finish safely after
        // removing it.
        points.removeObject (point, false);
    }

    if (point->isBeingDragged())
        setCurrentDsPoint ({});

    removeChildComponent (point);
    removedPoints.add (point);
    triggerAsyncUpdate();
}

void CurveComponent::handleAsyncUpdate()
{
    removedPoints.clear (true);
}

void CurveComponent::sortPoints()
{
    // The wrapper adapts the static comparator for OwnedArray::sort. The true flag keeps points
    // with equal centre x in their previous order.
    struct ByCentreX
    {
        static int compareElements (const CornerDragger* a, const CornerDragger* b) noexcept
        {
            return CornerDragger::compareElements (a, b);
        }
    };

    const juce::ScopedLock sl (points.getLock());
    ByCentreX comparator;
    points.sort (comparator, true);
}

void CurveComponent::applyPointRecord (const CacheFiles::DespointRecord& r)
{
    removeAllPoints();

    // n is the smallest of the count and the two array sizes. If n is 0 or less, the points are
    // cleared but the end levels and markers stay as they were.
    const auto n = juce::jmin ((int) r.n, (int) r.X.size(), (int) r.Y.size());
    if (r.n != 0 && n > 0)
    {
        p1.y = toPixel (r.Y.front());
        p2.y = toPixel (r.Y[(size_t) n - 1]);
        setCurrentPos (toMarker (r.x));
        setCurrentPosH (toMarker (r.y));

        // The first and last entries only set the end levels. The inner entries become points,
        // with 6 (half of size) subtracted to turn a stored centre into a top-left: n = 4 with
        // X[1] = 100 gives a point at x 94. With n = 2 no points are added.
        for (int i = 1; i < n - 1; ++i)
            addPoint ({ toPixel (r.X[(size_t) i] - 6.0f), toPixel (r.Y[(size_t) i] - 6.0f) });
    }

    repaint();
}

//==============================================================================
CurveMath::CurveState CurveComponent::takeCurveState()
{
    // The points lock is reentrant, so the sort and getPointCentres may lock it again. num records
    // the count, capped at maxPointsSent, and the sort puts the centres in x order.
    const juce::ScopedLock sl (points.getLock());
    num = points.size();
    sortPoints();
    num = juce::jmin (num, CurveMath::maxPointsSent);

    CurveMath::CurveState s;
    s.p1 = p1;
    s.p2 = p2;
    s.sortedCentres = getPointCentres();
    s.currentPos = currentPos;
    s.currentPosH = currentPosH;
    return s;
}

void CurveComponent::sendDestPoint1 (int flag)
{
    const auto m = CurveMath::makeDestPointsInPixels (takeCurveState(), flag);
    // sendArray keeps a copy of the values last sent.
    sendArray = m.values;
    sendCommand.sendDPCommand (m.count, m.first, m.second, m.flag, m.values.data(), CurveMath::numValues);
}

void CurveComponent::sendDestPoint (int flag)
{
    const auto state = takeCurveState();
    // The unit values use the editor's size at this moment, and w and h remember it.
    w = getWidth();
    h = getHeight();
    const auto m = CurveMath::makeDestPointsInUnits (state, w, h, flag);
    sendArray = m.values;
    sendCommand.sendATCommand (m.count, m.first, m.second, m.flag, m.values.data(), CurveMath::numValues);
}

void CurveComponent::buttonClicked (juce::Button* b)
{
    if (b == applyButton.get())
    {
        // The curve drawn is sent: it must be the unit's point record or the
        // user's own curve, not one left from another unit.
        if (! knownOrTold ("APPLY CURVE DESIGN", { { UserControl::curveShape } }))
            return;

        applyButton->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
        // The pixel command goes out before the unit command, and processing starts only after
        // both.
        sendDestPoint1 (1);
        sendDestPoint (1);
        startProcessing();

        // A curveApply edit is reported only after an earlier send and only when the curve
        // changed. The first apply, or the first after forgetUserEdits, reports nothing.
        const auto before = std::exchange (lastSent, takeSnapshot());
        if (before.has_value() && ! CurveEdit::sameCurve (*before, *lastSent))
            tellUserEdit ({ UserControl::curveApply }, CurveEdit::toVar (*before), CurveEdit::toVar (*lastSent));
    }
    else if (b == resetButton.get())
    {
        const auto shown = takeSnapshot();
        // The value is null when nothing has been sent yet.
        const auto unitHad = lastSent.has_value() ? CurveEdit::toVar (*lastSent) : juce::var();

        resetToFlat();

        lastSent = takeSnapshot();
        // The pair before the reset is [shown curve, what the unit had], and after it [new curve,
        // "reset"]. The curveReset branch of applyAsUser reads both forms.
        tellUserEdit ({ UserControl::curveReset }, juce::Array<juce::var> { CurveEdit::toVar (shown), unitHad },
                      juce::Array<juce::var> { CurveEdit::toVar (*lastSent), "reset" });
    }
}

void CurveComponent::resetToFlat()
{
    removeAllPoints();
    repaint();
    // Two fresh points replace all existing ones and go to their default places, then both
    // commands are sent, the unit one with flat values.
    unitValues.noteFromUser ({ UserControl::curveShape });

    for (int i = 0; i < 2; ++i)
    {
        auto* point = new CornerDragger();
        addAndMakeVisible (point);
        const juce::ScopedLock sl (points.getLock());
        points.add (point);
    }

    placeDefaultPoints();
    sendDestPoint1 (1);

    // The reset computes with the size the editor last remembered; before
    // anything remembered one, with its own.
    const auto width = w > 0 ? w : getWidth();
    const auto height = h > 0 ? h : getHeight();
    const auto m = CurveMath::makeFlatDestPointsInUnits (takeCurveState(), width, height, 1);
    sendArray = m.values;
    sendCommand.sendATCommand (m.count, m.first, m.second, m.flag, m.values.data(), CurveMath::numValues);

    startProcessing();
}

void CurveComponent::startProcessing()
{
    // Nothing happens if no callback is set.
    if (onProcessingRequested)
        onProcessingRequested();
}

//==============================================================================
void CurveComponent::resized()
{
    const auto W = getWidth(), H = getHeight();
    // For W = 800 and H = 400, apply sits at (680, 370) and reset at (550, 370), 10 px to its
    // left.
    applyButton->setBounds (W - 120, H - 30, 120, 25);
    resetButton->setBounds (W - 250, H - 30, 120, 25);
    // Each resize moves p1, p2 and the first two points back to their defaults; any further points
    // stay where they are.
    placeDefaultPoints();
}

void CurveComponent::placeDefaultPoints()
{
    const auto W = getWidth(), H = getHeight();
    const auto y0 = CurveMath::flatLineY (H);
    // The x positions 5 and W - 10 match the outer grid lines drawn in paint.
    p1 = { 5, y0 };
    p2 = { W - 10, y0 };

    const auto top = CurveMath::flatPointTop (H);
    const juce::ScopedLock sl (points.getLock());
    // With fewer than two points, points[i] returns null and that point is skipped.
    if (auto* first = points[0])
        first->setBounds (firstPointLeft, top, CornerDragger::size, CornerDragger::size);
    if (auto* second = points[1])
        second->setBounds (secondPointLeft, top, CornerDragger::size, CornerDragger::size);
}

void CurveComponent::childBoundsChanged (juce::Component* child)
{
    if (auto* point = dynamic_cast<CornerDragger*> (child))
    {
        const juce::ScopedLock sl (points.getLock());
        // A point whose centre reaches x 14 or less is removed; with size 12, that is a top-left x
        // of 8 or less.
        if (points.contains (point) && point->getCentre().x <= 14)
            removePoint (point);
    }

    repaint();
}

//==============================================================================
int CurveComponent::clampedLevel (int y) const noexcept
{
    // The level stays within [5, H - 5]. For H = 300, y 2 gives 5, y 297 gives 295 and y 100 stays
    // 100.
    if (y <= 4)
        return 5;
    if (y > getHeight() - 5)
        return getHeight() - 5;
    return y;
}

void CurveComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press opens an edit. An end point is hit within 10 px, a marker within 5 px
    // horizontally, and overlapping targets can set several flags at once.
    notifyUserEdit (false);
    const auto pos = e.position;

    if (pos.getDistanceFrom (p1.toFloat()) < 10.0f)
        draggingP1 = true;

    if (pos.getDistanceFrom (p2.toFloat()) < 10.0f)
        draggingP2 = true;

    if (std::abs ((float) e.x - currentPos) < 5.0f)
    {
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        draggingFrom = true;
    }

    if (std::abs ((float) e.x - currentPosH) < 5.0f)
    {
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        draggingTo = true;
    }
}

void CurveComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto W = getWidth();

    if (draggingP1 || draggingP2)
    {
        // The end points only move vertically; their x stays fixed.
        if (draggingP1)
            p1 = { 5, clampedLevel (e.y) };
        if (draggingP2)
            p2 = { W - 10, clampedLevel (e.y) };
        repaint();
    }

    const auto x24k = (float) CurveMath::marker24kX (W);
    const auto clampMarker = [&] (float x)
    {
        // This check tests the mouse x itself, not the value passed in. The value is then capped
        // at W - 10 and at the 24 kHz marker position.
        if (e.x <= 5)
            x = 5.0f;
        if (x > (float) (W - 10))
            x = (float) (W - 10);
        if (x > x24k)
            x = x24k;
        return x;
    };

    if (draggingFrom)
    {
        repaint();
        markerMoved = true;
        currentPos = clampMarker ((float) e.x);
        // The from marker is kept at least 5 px left of the to marker. With to at 400, dragging
        // from to 420 leaves it at 395.
        if (currentPos >= currentPosH)
            currentPos = currentPosH - 5.0f;
    }

    if (draggingTo)
    {
        repaint();
        markerMoved = true;
        currentPosH = clampMarker ((float) e.x);
        if (currentPosH <= currentPos)
            currentPosH = currentPos + 5.0f;
    }
}

void CurveComponent::mouseUp (const juce::MouseEvent& e)
{
    if (draggingP1)
        p1 = { 5, clampedLevel (e.y) };
    if (draggingP2)
        p2 = { getWidth() - 10, clampedLevel (e.y) };

    // markerMoved is saved first because paint draws the drag lines only while it is true, so the
    // repaint after clearing it removes them.
    const bool markersWereMoved = markerMoved;
    draggingP1 = draggingP2 = false;
    markerMoved = draggingFrom = draggingTo = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // Takes away the drag lines of the markers.
    if (markersWereMoved)
        repaint();

    notifyUserEdit (true);
}

void CurveComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    notifyUserEdit (false);
    // segments come from the last paint. A point is added only within 5 px of the curve, right of
    // x 15 (clear of the left-edge removal) and below maxPoints. The offset of 6 centres it on the
    // curve.
    const auto nearest = CurveMath::nearestOnCurve (segments, e.position);

    if (nearest && nearest->distance < 5.0f && e.x > 15 && getNumPoints() < CurveMath::maxPoints)
        addPoint ({ (int) (nearest->point.x - 6.0f), (int) (nearest->point.y - 6.0f) });

    notifyUserEdit (true);
}

//==============================================================================
void CurveComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    const auto fW = (float) W, fH = (float) H;

    g.fillAll (background);

    // The end points.
    const auto endAlpha = isMouseOverOrDragging() ? 0.9f : 0.5f;
    for (const auto& p : { p1, p2 })
    {
        const juce::Rectangle<float> r ((float) p.x - 5.0f, (float) p.y - 5.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::green.withAlpha (endAlpha));
        g.fillEllipse (r);
        g.setColour (juce::Colours::green);
        g.drawEllipse (r, 0.1f);
    }

    g.setColour (juce::Colours::grey);
    g.drawLine (5.0f, 0.0f, 5.0f, fH);

    g.setColour (juce::Colours::grey.withAlpha (0.3f));
    // The 17 lines divide H - 10 into 16 bands from y 5 down, truncated to whole pixels. For H =
    // 330 they fall at 5, 25, ... 325.
    for (int i = 0; i <= 16; ++i)
    {
        const auto y = (float) (int) ((float) i * ((float) (H - 10) / 16.0f) + 5.0f);
        g.drawLine (5.0f, y, fW - 10.0f, y);
    }

    for (const auto f : { 100.0, 20.0, 50.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const auto x = (float) CurveMath::markerX (f, W);
        g.drawLine (x, 0.0f, x, fH);
    }

    g.setColour (juce::Colours::grey);
    g.drawLine (fW - 10.0f, 0.0f, fW - 10.0f, fH);

    g.setFont (12.0f);

    // The texts keep clear of the buttons, which are drawn over the editor.
    const std::vector<juce::Rectangle<float>> buttons { applyButton->getBounds().toFloat(), resetButton->getBounds().toFloat() };
    // taken starts with the buttons and gains each marker label, so the readout avoids all of
    // them.
    auto taken = buttons;

    // The from marker, pointing up from the bottom edge.
    {
        const auto x = (float) (int) currentPos;
        g.setColour (fromMarkerColour);
        g.drawLine (x, 0.0f, x, fH);
        juce::Path triangle;
        triangle.addTriangle (currentPos - 6.0f, fH, currentPos + 6.0f, fH, currentPos, fH - 10.0f);
        g.fillPath (triangle);

        const auto text = "Apply From " + CurveMath::markerLabel (currentPos, W) + "Hz";
        const auto box = CurveMath::fromLabelBox (currentPos, TextPlacement::lineWidth (g.getCurrentFont(), text), W, H, buttons);
        taken.push_back (box);
        g.setColour (juce::Colours::grey);
        g.fillRect (box);
        g.setColour (juce::Colours::white);
        g.drawText (text, box, juce::Justification::centred, false);
    }

    // The to marker, pointing down from the top edge.
    {
        g.setColour (toMarkerColour);
        g.drawLine (currentPosH, 0.0f, currentPosH, fH);
        juce::Path triangle;
        triangle.addTriangle (currentPosH - 6.0f, 0.0f, currentPosH + 6.0f, 0.0f, currentPosH, 10.0f);
        g.fillPath (triangle);

        const auto text = "Apply To " + CurveMath::markerLabel (currentPosH, W) + "Hz";
        const auto box = CurveMath::toLabelBox (currentPosH, TextPlacement::lineWidth (g.getCurrentFont(), text), W, H, buttons);
        taken.push_back (box);
        g.setColour (juce::Colours::grey);
        g.fillRect (box);
        g.setColour (juce::Colours::white);
        g.drawText (text, box, juce::Justification::centred, false);
    }

    // The readout of the point being dragged (and of any point within ten
    // pixels of it).
    const auto centres = getPointCentres();
    for (const auto& c : centres)
    {
        g.setColour (juce::Colours::green);
        w = W;
        h = H;

        const auto U = fW * currentDsPoint.x;
        const auto V = (float) c.x;
        // U is the dragged centre x, taken from the fraction. Every point with its centre within
        // 10 px of U gets a readout: with W = 600 and a fraction of 0.5, centres 295 and 308 both
        // show one.
        if (currentDsPoint != juce::Point<float>() && U - 10.0f <= V && V <= U + 10.0f)
        {
            const auto text = CurveMath::pointReadout (c.toFloat(), W, H);
            const auto box = CurveMath::readoutBox (c, TextPlacement::lineWidth (g.getCurrentFont(), text), W, H, taken);
            g.drawText (text, box, juce::Justification::centred, false);
        }
    }

    if (markerMoved)
    {
        g.setColour (fromMarkerColour);
        g.drawLine (currentPos, 0.0f, currentPos, fH - 20.0f);
        g.setColour (toMarkerColour);
        g.drawLine (currentPosH, 0.0f, currentPosH, fH - 20.0f);
    }

    // The centres go in array order, so only takeCurveState's sort puts them in x order.
    const auto curve = CurveMath::buildCurve (p1, centres, p2);
    g.setColour (juce::Colours::green);
    g.strokePath (curve, juce::PathStrokeType (3.0f));

    // Double-click hit tests use these segments, so they follow the curve as last painted.
    segments = CurveMath::flatten (curve);
}

//==============================================================================
void CurveComponent::notifyUserEdit (bool ended)
{
    // Only the first start takes the snapshot, and nested starts from the points and the editor
    // are ignored. An end acts only while an edit is open, and it reports only when describe finds
    // a difference.
    if (! ended && ! userEditing)
    {
        userEditing = true;
        beforeUserEdit = takeSnapshot();
    }
    else if (ended && std::exchange (userEditing, false))
    {
        const auto after = takeSnapshot();
        if (CurveEdit::describe (beforeUserEdit, after).isNotEmpty())
            tellUserEdit ({ UserControl::curveShape }, CurveEdit::toVar (beforeUserEdit), CurveEdit::toVar (after));
    }
}

CurveEdit::Snapshot CurveComponent::takeSnapshot() const
{
    // The snapshot holds the top-lefts in array order, the two end levels and the markers; the end
    // points' x positions follow the width and are not stored.
    CurveEdit::Snapshot s;
    for (auto p : getPointTopLefts())
        s.pointTopLefts.emplace_back (p.x, p.y);
    s.p1Level = p1.y;
    s.p2Level = p2.y;
    s.fromMarker = currentPos;
    s.toMarker = currentPosH;
    return s;
}

void CurveComponent::restoreSnapshot (const CurveEdit::Snapshot& s)
{
    removeAllPoints();
    // The points are rebuilt through addPoint, so the left-edge removal is not applied to them.
    // Only the y of each end point is restored.
    for (auto [x, y] : s.pointTopLefts)
        addPoint ({ x, y });
    p1.y = s.p1Level;
    p2.y = s.p2Level;
    currentPos = s.fromMarker;
    currentPosH = s.toMarker;
    repaint();
}

// The unit gets the curve as "APPLY CURVE DESIGN" sends it; the editor goes
// on showing what it showed.
void CurveComponent::sendAsApply (const CurveEdit::Snapshot& curve)
{
    // The apply goes through the same check, send and report as a click, including the update of
    // lastSent.
    const auto shown = takeSnapshot();
    restoreSnapshot (curve);
    buttonClicked (applyButton.get());
    restoreSnapshot (shown);
}

void CurveComponent::forgetUserEdits()
{
    lastSent.reset();
}

bool CurveComponent::acceptsUserAction (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::curveShape: return takesUserClicks (*this, *this);
        case UserControl::curveApply: return takesUserClicks (*applyButton, *this);
        case UserControl::curveReset: return takesUserClicks (*resetButton, *this);
        default:                      return false;
    }
}

juce::var CurveComponent::readUserSetting (const UserSetting& setting) const
{
    switch (setting.control)
    {
        case UserControl::curveShape: return CurveEdit::toVar (takeSnapshot());
        case UserControl::curveApply: return lastSent.has_value() ? CurveEdit::toVar (*lastSent) : juce::var();
        default:                      return {};
    }
}

juce::Component* CurveComponent::controlOf (const UserSetting& setting) const
{
    return setting.control == UserControl::curveShape ? const_cast<CurveComponent*> (this) : nullptr;
}

void CurveComponent::applyAsUser (const UserSetting& setting, const juce::var& value)
{
    const ScopedReplay replay (*this);

    switch (setting.control)
    {
        case UserControl::curveShape:
            if (const auto curve = CurveEdit::fromVar (value))
                restoreSnapshot (*curve);
            break;

        case UserControl::curveApply:
            if (const auto curve = CurveEdit::fromVar (value))
                sendAsApply (*curve);
            break;

        case UserControl::curveReset:
            // If the second element is "reset", the reset button runs again. Otherwise the unit's
            // earlier curve is sent as an apply when it parses (a null value from no earlier send
            // is skipped), and the shown curve is restored.
            if (value.isArray() && value.size() == 2)
            {
                if (value[1] == juce::var ("reset"))
                {
                    buttonClicked (resetButton.get());
                }
                else if (const auto shown = CurveEdit::fromVar (value[0]))
                {
                    if (const auto unitHad = CurveEdit::fromVar (value[1]))
                        sendAsApply (*unitHad);
                    restoreSnapshot (*shown);
                }
            }
            break;

        default:
            break;
    }
}
