#include "stores/BrowserWindowModel.h"

#include "stores/CopiedURLToastModel.h"
#include "stores/FindBarModel.h"
#include "stores/WindowPopoversModel.h"

namespace orvane {

BrowserWindowModel::BrowserWindowModel(BrowserStore::Collaborators collaborators)
    : store_(std::make_unique<BrowserStore>(std::move(collaborators))),
      popovers_(std::make_unique<WindowPopoversModel>(*store_)),
      toast_(std::make_unique<CopiedURLToastModel>(*store_)),
      findBar_(std::make_unique<FindBarModel>(*store_)) {}

BrowserWindowModel::~BrowserWindowModel() = default;

} // namespace orvane
