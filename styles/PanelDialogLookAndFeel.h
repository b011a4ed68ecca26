#pragma once

#include "styles/CustomizeLookAndFeel.h"

// Questions asked inside the window drawn as its panels are: the panel
// background with a grey border, white texts, black buttons and combo boxes
// with white texts.
class PanelDialogLookAndFeel : public CustomizeLookAndFeel
{
public:
    PanelDialogLookAndFeel();
};
