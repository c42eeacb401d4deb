// The location-layout editor: a screen of boxes on a plane (the node editor)
// entered with E from the room-template editor; E goes back to the screen it
// came from. The game is paused while it is open.
#pragma once

struct STATE;
extern STATE edit_state;
