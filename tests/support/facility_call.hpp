// Calls one facility operation of an App the way the bridge does and waits
// for its answer (with a time limit, so a lost reply fails instead of hanging).
#pragma once
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "host/app.hpp"

namespace qvtest {

struct Answer {
  bool ok = false;
  std::string payload;  // JSON text when ok, the error text otherwise
  host::Json json() const { return host::Json::parse(payload); }
};

inline Answer call_facility(host::App& app, const std::string& op, host::Json args = host::Json::object()) {
  auto done = std::make_shared<std::promise<Answer>>();
  auto fut = done->get_future();
  const host::FacilityHandler* handler = app.facilities().find(op);
  if (!handler) return {false, "no handler for " + op};
  host::CommandMessage call;
  call.name = op;
  call.args = std::move(args);
  call.reply = std::make_shared<host::Reply>([done](bool ok, std::string payload) {
    done->set_value({ok, std::move(payload)});
  });
  call.app = &app;
  call.window_label = "main";
  call.origin = "quillvane://localhost";
  (*handler)(std::move(call));
  if (fut.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {false, "no answer within 20 s"};
  return fut.get();
}

}  // namespace qvtest
