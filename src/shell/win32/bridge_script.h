#pragma once
// The page half of the command bridge on Windows: a script the engine runs at the creation of
// every document, before the page's own scripts. It gives the page the same calling convention
// as on Linux, window.__QV_INVOKE__(cmd, args) -> Promise, over the engine's message channel:
//
//   page -> host: chrome.webview.postMessage(text), the text being the JSON object
//                 {"id": "<document token>-<n>", "cmd": ..., "args": {...}}
//   host -> page: a JSON message {"qvBridgeReply": "<id>", "ok": true|false, "value": ...}
//
// Who sent a call is never read from the message: the host takes it from the engine (the
// message's Source). The id only routes the answer back to its promise; a random token per
// document keeps an answer meant for an earlier document of the same address from settling a
// call of this one.
//
// The script keeps its own copies of what it uses, so a page that later replaces JSON, Promise
// or chrome.webview breaks only its own calls. The property can be neither replaced nor deleted.

#include <string_view>

namespace qv::shell::win32 {

// The key that marks a message from the host as a bridge answer.
inline constexpr std::string_view kReplyKey = "qvBridgeReply";

inline constexpr std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  var name = '__QV_INVOKE__', maxBytes = 1048576;
  var w = window, cw = w.chrome && w.chrome.webview;
  if (!cw || Object.prototype.hasOwnProperty.call(w, name)) return;
  var P = Promise, stringify = JSON.stringify, define = Object.defineProperty;
  var post = cw.postMessage.bind(cw), listen = cw.addEventListener.bind(cw);
  var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var pending = Object.create(null), next = 0;
  listen('message', function (event) {
    var data = event.data;
    if (!data || typeof data !== 'object' || typeof data.qvBridgeReply !== 'string') return;
    var call = pending[data.qvBridgeReply];
    if (!call) return;
    delete pending[data.qvBridgeReply];
    if (data.ok === true) call.resolve(data.value); else call.reject(data.value);
  });
  define(w, name, {
    value: function (cmd, args) {
      var id = token + '-' + (++next);
      return new P(function (resolve, reject) {
        var body = stringify({ id: id, cmd: cmd, args: args === undefined ? {} : args });
        if (typeof body !== 'string') { reject('malformed command message'); return; }
        if (body.length > maxBytes) { reject('command message too large'); return; }
        pending[id] = { resolve: resolve, reject: reject };
        try { post(body); } catch (e) { delete pending[id]; reject('command got no reply'); }
      });
    },
    writable: false, enumerable: false, configurable: false
  });
})();)JS";

}  // namespace qv::shell::win32
