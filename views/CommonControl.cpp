/*
 * A round green 12 x 12 point that the user drags inside the curve editor, and that the editor
 * owns. A press opens an edit on the editor and starts a ComponentDragger. While the button is
 * down, each move records the centre as a fraction of the editor's size and publishes it through
 * CurveComponent::setCurrentDsPoint, which drives the editor's readout. A release clears that
 * value and closes the edit on the editor where the press began. A double-click asks the editor to
 * remove the point.
 */
#include "views/CommonControl.h"

#include "views/CurveComponent.h"

CornerDragger::CornerDragger()
{
    setRepaintsOnMouseActivity (true);
    setSize (size, size);
}

CornerDragger::~CornerDragger()
{
    // A point deleted in the middle of its drag gets no mouse release.
    if (mouseIsDown)
        CurveComponent::setCurrentDsPoint ({});
}

int CornerDragger::compareElements (const CornerDragger* a, const CornerDragger* b) noexcept
{
    // Equal centre x gives 0, so a stable sort keeps such points in their order; centres 10 and 30
    // give -1.
    const auto xa = (float) a->getCentre().x;
    const auto xb = (float) b->getCentre().x;
    return xa < xb ? -1 : (xb < xa ? 1 : 0);
}

CurveComponent* CornerDragger::getEditor() const noexcept
{
    return dynamic_cast<CurveComponent*> (getParentComponent());
}

void CornerDragger::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (1).toFloat();
    g.setColour (juce::Colours::green.withAlpha (isMouseOverOrDragging() ? 0.9f : 0.5f));
    g.fillEllipse (area);
    g.setColour (juce::Colours::green);
    g.drawEllipse (area, 1.0f);
}

void CornerDragger::resized()
{
    // Minimum on-screen amounts equal to the full size mean no part of the point may leave the
    // parent during a drag.
    constrainer.setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
}

void CornerDragger::moved()
{
    auto* editor = getEditor();
    if (editor == nullptr)
        return;

    // The check on the editor's size keeps the division away from zero. For example, centre (150,
    // 60) in a 600 x 300 editor gives (0.25, 0.2).
    if (mouseIsDown && editor->getWidth() > 0 && editor->getHeight() > 0)
    {
        const auto c = getCentre();
        relativePosition = { (float) c.x / (float) editor->getWidth(), (float) c.y / (float) editor->getHeight() };
    }

    // A move without a press publishes (0, 0), which the editor's paint treats as no point being
    // dragged.
    CurveComponent::setCurrentDsPoint (relativePosition);
    repaint();
}

void CornerDragger::mouseDown (const juce::MouseEvent& e)
{
    // The editor is kept from the press because a drag to the left edge detaches the point, so
    // getEditor returns null by the release.
    pressEditor = getEditor();
    if (pressEditor != nullptr)
        pressEditor->notifyUserEdit (false);

    mouseIsDown = true;
    dragger.startDraggingComponent (this, e);
}

void CornerDragger::mouseDrag (const juce::MouseEvent& e)
{
    // A point already taken out of the editor waits for its deletion.
    if (getEditor() == nullptr)
        return;

    // Moving may take the point to the left edge, where the editor removes
    // it; its deletion waits until this handler has returned.
    dragger.dragComponent (this, e, &constrainer);
}

void CornerDragger::mouseUp (const juce::MouseEvent&)
{
    mouseIsDown = false;
    relativePosition = {};
    CurveComponent::setCurrentDsPoint ({});

    if (auto* editor = getEditor())
        editor->repaint();

    if (auto* editor = pressEditor.getComponent())
        editor->notifyUserEdit (true);
    pressEditor = nullptr;
}

void CornerDragger::mouseDoubleClick (const juce::MouseEvent&)
{
    // The removal sits between an edit start and end so that the editor snapshots the curve before
    // and after it. The deletion is deferred, so this object outlives the call.
    if (auto* editor = getEditor())
    {
        editor->notifyUserEdit (false);
        editor->repaint();
        editor->removePoint (this);
        editor->notifyUserEdit (true);
    }
}
