// The view layer's first source; windows and views join it here.
namespace orvane::views {
[[maybe_unused]] static const int kViewLayer = 0;
}
