// An assistant starts the pelmox-mcp bridge (PELMOX_MCP_BINARY) at its own launch, often before
// Pelmox runs. Through the official MCP client's stdio transport this asks once before Pelmox is
// up, creates the file named by the second argument so that the test starts Pelmox, then asks
// again through the same bridge process until Pelmox answers, and finally runs the official
// client over that process. Writes what it saw as JSON to the file named by the first
// argument; exits non-zero when the client itself fails.
import { writeFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [outputFile, askedFile] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: process.env.PELMOX_MCP_BINARY,
  args: [],
  env: { ...process.env },
  stderr: "inherit",
});

// Requests sent straight through the transport, each answered by its id.
const waiting = new Map();
let nextId = 1;
transport.onmessage = (message) => {
  const done = waiting.get(message.id);
  if (!done) return;
  waiting.delete(message.id);
  done(message);
};
function request(method) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    transport.send({ jsonrpc: "2.0", id, method });
  });
}

await transport.start();
const bridgePid = transport.pid;
const early = await request("ping");
writeFileSync(askedFile, "");

let pong = null;
for (const deadline = Date.now() + 60000; Date.now() < deadline;) {
  const answer = await request("ping");
  if (answer.result) {
    pong = answer;
    break;
  }
  await new Promise((resolve) => setTimeout(resolve, 200));
}

// The official client over the bridge process that is already running.
const running = {
  start: async () => {},
  send: (message, options) => transport.send(message, options),
  close: () => transport.close(),
  set onmessage(handler) { transport.onmessage = handler; },
  get onmessage() { return transport.onmessage; },
  set onclose(handler) { transport.onclose = handler; },
  get onclose() { return transport.onclose; },
  set onerror(handler) { transport.onerror = handler; },
  get onerror() { return transport.onerror; },
};
const client = new Client({ name: "pelmox-late-start", version: "1.0.0" });
let toolCount = null;
if (pong) {
  await client.connect(running);
  toolCount = (await client.listTools()).tools.length;
}
const samePid = transport.pid === bridgePid;
await transport.close();

writeFileSync(outputFile, JSON.stringify({ early, pong, toolCount, samePid }));
