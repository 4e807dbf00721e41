#pragma once

// Declarations of the platform layer's main types, for headers that only
// name them by reference or pointer and should not pull in their headers.

namespace orvane {

class KeychainStore;
class LifetimeToken;
class NotificationCenter;
class Preferences;
class Scheduler;
class SerialQueue;
class WindowPlatform;
struct Notification;

} // namespace orvane
