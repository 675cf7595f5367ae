#pragma once
// The file-system service of the page, narrowed: a command reaches only what
// the permission table's path scopes allow, which for this program are the
// folders and files the user picked in a dialog during this run and the
// application-data folder. Paths are resolved lexically and through their
// links before the check, so neither ".." nor a link leads out.
//
//   exists {path}                      -> bool
//   mkdir {path, recursive?}           -> null
//   read_dir {path}                    -> [{name, isDirectory, isFile, isSymlink}]
//   read_text_file {path}              -> text (UTF-8)
//   remove {path, recursive?}          -> null
//   write_text_file {path, contents}   -> null, written atomically

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

void register_fs_service(WebShell& shell);

}  // namespace vp::shell::webview
