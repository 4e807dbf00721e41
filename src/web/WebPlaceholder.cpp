// The web layer's first source; the coordinator and its areas join it here.
namespace orvane::web {
[[maybe_unused]] static const int kWebLayer = 0;
}
