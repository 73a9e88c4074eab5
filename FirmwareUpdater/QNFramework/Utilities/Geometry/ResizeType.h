#pragma once
// How a bitmap fills a target rectangle. Skins name it ("Stretch", "Tile", "Center") and the
// renderer draws it; a value outside the three is refused where it is drawn.
namespace QN {

enum class ResizeType : int { Stretch = 0, Tile = 1, Center = 2 };

}
