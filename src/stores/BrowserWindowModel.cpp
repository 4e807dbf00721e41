#include "stores/BrowserWindowModel.h"

#include "stores/CommandPaletteModel.h"
#include "stores/CopiedURLToastModel.h"
#include "stores/FindBarModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "stores/WindowPopoversModel.h"

namespace orvane {

BrowserWindowModel::BrowserWindowModel(BrowserStore::Collaborators collaborators)
    : store_(std::make_unique<BrowserStore>(std::move(collaborators))),
      popovers_(std::make_unique<WindowPopoversModel>(*store_)),
      toast_(std::make_unique<CopiedURLToastModel>(*store_)),
      findBar_(std::make_unique<FindBarModel>(*store_)), tabDrag_(std::make_unique<TabDragModel>(*store_)),
      spaceSetup_(std::make_unique<SpaceSetupModel>(*store_)),
      palette_(std::make_unique<CommandPaletteModel>(*store_, *spaceSetup_)) {}

BrowserWindowModel::~BrowserWindowModel() = default;

} // namespace orvane
