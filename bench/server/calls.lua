-- One script call, over and over, for wrk: each connection's requests carry the session tokens of
-- the accounts its thread was given, in turn, so a write lands on many players' records as it
-- would in play and no single account's row is the only one written.
--
-- Set by bench/server/run in the environment:
--   VALKYN_BENCH_TOKENS   a file of session tokens, one a line
--   VALKYN_BENCH_THREADS  wrk's thread count (thread i takes the tokens i, i + threads, ...)
--   VALKYN_BENCH_PATH     the call, e.g. /v1/scripts/getGeneralData
--   VALKYN_BENCH_BODY     its JSON body
--   VALKYN_BENCH_OUT      where done() writes the run's figures as one JSON object
--   VALKYN_BENCH_SERVERS  optional, "HOST:PORT HOST:PORT": the threads take the servers in turn,
--                         so one wrk loads them all and its latency histogram covers every call

local threads = {}
local addrs = nil

function setup(thread)
  local servers = os.getenv("VALKYN_BENCH_SERVERS") or ""
  if servers ~= "" then
    if not addrs then
      addrs = {}
      for hostport in servers:gmatch("%S+") do
        local host, port = hostport:match("^(.*):(%d+)$")
        local addr = wrk.lookup(host, port)[1]
        assert(addr, "cannot resolve " .. hostport)
        table.insert(addrs, addr)
      end
    end
    thread.addr = addrs[#threads % #addrs + 1]
  end
  thread:set("index", #threads)
  table.insert(threads, thread)
end

local requests = {}
local next_request = 0
-- Answers outside 200–299 (wrk's own error count only has those of 400 and above).
not2xx = 0

function init(args)
  local index = wrk.thread:get("index")
  local step = tonumber(os.getenv("VALKYN_BENCH_THREADS"))
  local path = os.getenv("VALKYN_BENCH_PATH")
  local body = os.getenv("VALKYN_BENCH_BODY")
  local file = assert(io.open(os.getenv("VALKYN_BENCH_TOKENS"), "r"))
  local tokens = {}
  for token in file:lines() do
    if token ~= "" then table.insert(tokens, token) end
  end
  file:close()
  assert(#tokens > 0, "no session tokens")
  -- Fewer tokens than threads: the threads share them.
  for i = index % #tokens + 1, #tokens, step do
    -- Formatted once: the request loop only hands the string back.
    table.insert(requests, wrk.format("POST", path, {
      ["Authorization"] = "Bearer " .. tokens[i],
      ["Content-Type"] = "application/json",
    }, body))
  end
end

function request()
  next_request = next_request % #requests + 1
  return requests[next_request]
end

function response(status, headers, body)
  if status < 200 or status > 299 then
    not2xx = not2xx + 1
  end
end

function done(summary, latency, requests)
  local bad = 0
  for _, thread in ipairs(threads) do
    bad = bad + (thread:get("not2xx") or 0)
  end
  local e = summary.errors
  local out = assert(io.open(os.getenv("VALKYN_BENCH_OUT"), "w"))
  out:write(string.format(
    '{"requests":%d,"durationUs":%d,"bytes":%d,"not2xx":%d,"connectErrors":%d,"readErrors":%d,' ..
    '"writeErrors":%d,"statusErrors":%d,"timeouts":%d,"p50Us":%d,"p90Us":%d,"p99Us":%d,"p999Us":%d,' ..
    '"maxUs":%d,"meanUs":%.1f}\n',
    summary.requests, summary.duration, summary.bytes, bad, e.connect, e.read, e.write, e.status,
    e.timeout, latency:percentile(50), latency:percentile(90), latency:percentile(99),
    latency:percentile(99.9), latency.max, latency.mean))
  out:close()
end
