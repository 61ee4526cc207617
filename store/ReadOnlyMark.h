// Whether the player may take a file's read-only mark off (Windows): the file's security lets
// this user change its attributes, as it does for the player's own files. Another account's
// file, such as one an installer left under Program Files, does not: only an administrator can,
// and the game's own save cannot write it either (Windows redirects no write that an
// administrator could not make). Windows only.
#pragma once

#include <string>

bool PlayerMayClearReadOnly(const std::string& path);
