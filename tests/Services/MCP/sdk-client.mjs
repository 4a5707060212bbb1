// Drives Pelmox end to end the way an assistant does: the official MCP client starts the
// pelmox-mcp bridge (PELMOX_MCP_BINARY) over stdio and talks to the running server through it.
// Writes what it saw as JSON to the file named by the first argument; exits non-zero on failure.
import { writeFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [outputFile] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: process.env.PELMOX_MCP_BINARY,
  args: [],
  env: { ...process.env },
  stderr: "inherit",
});
const client = new Client({ name: "pelmox-end-to-end", version: "1.0.0" });

await client.connect(transport);
const tools = await client.listTools();
const overview = await client.callTool({ name: "get_overview", arguments: {} });
const pong = await client.ping();
let unknownTool = null;
try {
  await client.callTool({ name: "get_weather", arguments: {} });
} catch (error) {
  unknownTool = { code: error.code, message: error.message };
}
await client.close();

writeFileSync(outputFile, JSON.stringify({
  server: client.getServerVersion(),
  capabilities: client.getServerCapabilities(),
  toolNames: tools.tools.map((tool) => tool.name),
  overviewIsError: overview.isError,
  overview: JSON.parse(overview.content[0].text),
  pong,
  unknownTool,
}));
