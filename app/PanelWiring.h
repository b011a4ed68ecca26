#pragma once

class MainContentComponent;

// Connects what each panel asks of the others (its std::function outputs) to
// the panels that answer. The one place where panels meet.
void wirePanels (MainContentComponent& content);
