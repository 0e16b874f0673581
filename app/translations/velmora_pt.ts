<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>“%1” já existe; não foi substituído</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Manter os dados da foto (câmera, data, autor; sem localização)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>Onde salvar todos os resultados?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>Em uma pasta…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>Ao lado dos originais (nomes com %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Escolher a pasta de destino</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Imagem</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Tamanho</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Economia</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Salvar tudo</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Aguardando</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Salvo: %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (imagem danificada)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 imagens</translation>
    </message>
    <message>
        <source>，%1 → %2（%3）</source>
        <translation>, %1 → %2 (%3)</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Velmora  -  文件大小：%1KB</source>
        <translation>Velmora  -  Tamanho: %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (antes %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (configurações inválidas)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (arquivo não encontrado)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (não é possível ler: sem permissão de leitura)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (não é possível ler: é uma pasta)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (não é possível ler: não é um arquivo comum)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (não é possível ler o arquivo)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (não é possível ler: formato de imagem não suportado)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (não é possível ler: este tipo de imagem não é suportado)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (não é possível ler: este tipo de imagem %1 não é suportado)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (não é possível ler: a imagem está danificada)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (imagem grande demais: %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (memória insuficiente para ler a imagem)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (a pasta temporária não pode ser usada)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (não é possível gravar o resultado)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (não é possível atingir o tamanho desejado)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (imagem grande demais: JPEG permite no máximo %1 pixels por lado)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (falha na conversão)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (ainda não há imagem)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (a qualidade deve ser de 1 a 100)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (a suavização deve ser de 0 a 100)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (largura e altura não podem ser negativas)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Larg.</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Alt.</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Otimizar</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Em cinza</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Salvar imagem</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Qualid.</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Suavizar</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>A imagem está danificada: só a parte legível é mostrada</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Aguardando</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Salvando</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Imagens (%1);;Todos os arquivos (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Abrir imagem</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Arraste uma imagem para cá

%1

ou pressione Ctrl+O para abrir uma</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Unidade</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Pasta</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>Imagens JPEG (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Informação:</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>sem permissão de gravação</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>a pasta não existe</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>o disco está cheio</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>disco somente leitura</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>o nome do arquivo é longo demais</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>não é possível gravar o arquivo</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>“%1” já existe. Substituí-lo?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>“%1” é o original. Substituir o original pela imagem comprimida? O original não poderá ser recuperado.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Salvo</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>Falha ao salvar (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>Nenhum visualizador de imagens (xdg-open) encontrado; não é possível mostrar em tela cheia. Instale o xdg-utils ou salve a imagem primeiro e abra-a.</translation>
    </message>
</context>
</TS>
