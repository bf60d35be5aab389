#pragma once
// The program's artwork: SVG pictures under the resource ids the windows use,
// drawn at whatever size and scale a screen asks for.
#include <QIcon>
#include <QImage>
#include <QString>

#include "platform/messagetypes.h"

inline constexpr UINT kIconActive = 128;     // tray icon of Active, window icon
inline constexpr UINT kIconInactive = 164;   // tray icon of Standby and WaitCN
inline constexpr UINT kAboutPicture = 1000;  // the about box's picture

// Registers the resources compiled into the program's library; safe to call
// more than once.
void InitAppResources();

// The resource path of a picture id; empty for an unknown id.
QString ResourcePath(UINT id);

// An icon that renders the SVG afresh at each size asked for.
QIcon AppIcon(UINT id);

// The picture rendered into a transparent ARGB image of size x size pixels.
QImage RenderPicture(UINT id, int width, int height);
