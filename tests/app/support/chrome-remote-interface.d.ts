// The parts of chrome-remote-interface that the whole-app tests use.
declare module "chrome-remote-interface" {
  interface Target {
    id: string;
    type: string;
    url: string;
    webSocketDebuggerUrl?: string;
  }
  interface ConnectOptions {
    host?: string;
    port?: number;
    target?: Target | string;
    local?: boolean;
  }
  interface ProtocolDomain {
    [method: string]: (params?: any) => Promise<any>;
  }
  interface Client {
    Runtime: ProtocolDomain;
    Page: ProtocolDomain;
    Input: ProtocolDomain;
    close(): Promise<void>;
  }
  interface CDP {
    (options?: ConnectOptions): Promise<Client>;
    List(options?: { host?: string; port?: number }): Promise<Target[]>;
  }
  const CDP: CDP;
  export default CDP;
}
